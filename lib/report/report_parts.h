// What the report of a file and the lines of its sheet's tracks both use.
#pragma once

#include <string>

#include "dts_header.h"
#include "json_writer.h"

// A labelled line of a text report: "  label" padded to 24 columns, the value, a line feed.
std::string Line(const std::string& label, const std::string& value);

// The members that describe a stream's frames, in an object of the JSON document: sample_rate,
// channels, lfe, samples_per_frame, frame_bytes; null where no stream was `found`.
void WriteShapeJson(JsonWriter& json, const dts::CoreHeader& h, bool found);

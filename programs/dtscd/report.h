// check's reports: the text a person reads, and the JSON document a script reads.
#pragma once

#include <string>
#include <vector>

#include "json_writer.h"
#include "survey.h"

// The report of one file: what it is, the stream's figures, a verdict and every problem with
// what to do about it. Ends in a line feed.
std::string ReportText(const FileReport& report);

// The last line for several files: the playing time of the CD-ready ones together, and whether
// it fits on a 74- and an 80-minute disc.
std::string SummaryLine(const std::vector<FileReport>& reports);
// The same from the counts alone: `files` in all, `ready` of them CD-ready, playing `seconds`.
std::string SummaryLine(std::size_t files, std::size_t ready, double seconds);

// The members that describe a stream's frames, in an object of the JSON document: sample_rate,
// channels, lfe, samples_per_frame, frame_bytes; null where no stream was `found`.
void WriteShapeJson(JsonWriter& json, const dts::CoreHeader& h, bool found);

// The JSON document: an array with one object per file, in order.
std::string ReportJson(const std::vector<FileReport>& reports);

// One file's object of that array, written into `json` (inside the array), so that a report of
// many files can go out one file at a time.
void WriteReportJson(JsonWriter& json, const FileReport& report);

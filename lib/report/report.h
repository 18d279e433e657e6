// check's reports of one file: the text a person reads, and its object of the JSON document a
// script reads. Both are made from the report value alone, so a page prints what dtscd prints.
#pragma once

#include <string>

#include "file_report.h"
#include "json_writer.h"

// The report of one file: what it is, the stream's figures, a verdict and every problem with
// what to do about it. Ends in a line feed.
std::string ReportText(const FileReport& report);

// One file's object of the document's array, written into `json` (inside the array), so that a
// report of many files goes out one file at a time.
void WriteReportJson(JsonWriter& json, const FileReport& report);

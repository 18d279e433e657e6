// check's reports: the text a person reads, and the JSON document a script reads.
#pragma once

#include <string>
#include <vector>

#include "survey.h"

// The report of one file: what it is, the stream's figures, a verdict and every problem with
// what to do about it. Ends in a line feed.
std::string ReportText(const FileReport& report);

// The last line for several files: the playing time of the CD-ready ones together, and whether
// it fits on a 74- and an 80-minute disc.
std::string SummaryLine(const std::vector<FileReport>& reports);

// The JSON document: an array with one object per file, in order.
std::string ReportJson(const std::vector<FileReport>& reports);

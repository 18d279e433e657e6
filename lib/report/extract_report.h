// What extract says of what it wrote: a summary of each input's outputs, and the warnings after
// it (what was left out, a file that is not what was ripped). Each is one message, for the
// caller to print beside the input's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_report.h"

// A file's stream written: its frames and bytes, from which form, to `output`; with several
// programmes, to `names` (each with its frames), or joined.
std::string FileSummary(const FileReport& report, const std::string& output,
                        const std::vector<std::string>& names);
// The warnings after a file's summary.
std::vector<std::string> FileWarnings(const FileReport& report);

// One output of a sheet's tracks, as written.
struct WrittenOutput {
  std::string name;
  std::uint64_t frames = 0;
};
// A sheet's tracks written, from the `reports` of its images: to `outputs` (joined: one), and
// of which tracks no file was made, and why.
std::string SheetSummary(const std::vector<WrittenOutput>& outputs,
                         const std::vector<FileReport>& reports, bool join);
// The warnings after a sheet's summary, of one of its images.
std::vector<std::string> SheetWarnings(const FileReport& report);

// Why a file of more programmes than a disc has tracks is not extracted.
std::string TooManyProgrammes();

// What extract says of what it wrote: a summary of each input's outputs, and the warnings after
// it (what was left out, a file that is not what was ripped). Each is one message, for the
// caller to print beside the input's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_report.h"
#include "json_writer.h"

// A file's stream written: its frames and bytes, from which form, to `output`; with several
// programmes, to `names` (each with its frames), or joined.
std::string FileSummary(const FileReport& report, const std::string& output,
                        const std::vector<std::string>& names);
// Why nothing was written of a file in which no stream was found: none in it, or none of it there
// (a rip cut short before its first sample). Ends in "nothing written".
std::string NothingFound(const FileReport& report);
// The warnings after a file's summary.
std::vector<std::string> FileWarnings(const FileReport& report);

// One output, as written.
struct WrittenOutput {
  std::string name;
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  bool whole = true;  // it holds every frame of its stream (see OutputsWhole)
};
// A sheet's tracks written, from the `reports` of its images: to `outputs` (joined: one), and
// of which tracks no file was made, and why.
std::string SheetSummary(const std::vector<WrittenOutput>& outputs,
                         const std::vector<FileReport>& reports, bool join);
// The warnings after a sheet's summary, of one of its images.
std::vector<std::string> SheetWarnings(const FileReport& report);

// Why a file of more programmes than a disc has tracks is not extracted.
std::string TooManyProgrammes();

// For each of `count` outputs written from the `reports` of an input (a file, or a sheet's
// images in order), whether it holds every frame of its stream: none was lost from its
// programme or track (a broken stretch, a frame dropped, a cut at the end, bytes the file
// lacks), and the file it came from is what was encoded (a FLAC file's MD5). The outputs are
// the programmes, or the tracks with a stream, in order; `joined`: one output of them all.
std::vector<bool> OutputsWhole(const std::vector<FileReport>& reports, std::size_t count,
                               bool joined);

// What extract did with one input (a file, or a cue sheet with its images), for its JSON
// document.
struct ExtractOutcome {
  enum class Result {
    kWhole,        // every output holds its whole stream
    kLacksFrames,  // written, whole frames only, but the input lacked some
    kNotDone,      // nothing written for it
  };
  std::string input;
  Result result = Result::kNotDone;
  std::string error;  // kNotDone: why, as the diagnostic says it
  std::vector<WrittenOutput> outputs;
  std::vector<FileReport> reports;  // of what was read; none when nothing could be
};

// The outcome's object of extract's JSON document, written into `json` (inside its array).
void WriteExtractJson(JsonWriter& json, const ExtractOutcome& outcome);

// dtscd extract, whoever runs it (the program, the page): what it does with each name (a file,
// standard output, a sheet's tracks, a file that holds its own sheet), what it says of each, and
// the outcome, written through an output set into the run's place. Which output each frame goes
// to is the disc library's (extraction.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extract_report.h"
#include "extraction.h"
#include "json_writer.h"
#include "output_set.h"
#include "run_input.h"
#include "run_printer.h"

// What a run of extract is asked to do with every name.
struct ExtractOptions {
  // -o: the one output (for a file; "-": standard output), the directory of a sheet's tracks, or
  // with --join their one file.
  std::optional<std::string> output;
  bool force = false;  // -f: an existing output's file is replaced
  bool join = false;   // --join: a file's programmes, or a sheet's tracks, into one output
  Keep keep = Keep::kWholeFrames;  // --core: kCoreOnly
};

// One run's extraction, one name after another: its input and place serve them all, so that their
// buffers are made once.
class Extractor {
 public:
  Extractor(InputOpener& opener, OutputPlace& place, RunPrinter& printer, ExtractOptions options)
      : in_(opener), place_(place), printer_(printer), options_(std::move(options)) {}

  // Extracts what `path` names: a file (to -o, standard output, or FILE.dts and FILE.NN.dts), a
  // sheet's tracks, or the tracks of a file that holds its own sheet (joined to standard output,
  // they are the file's stream). What was done; a failure is said already.
  ExtractOutcome Argument(const std::string& path);

 private:
  void Say(const std::string& subject, const std::string& message) {
    printer_.Message(Diagnosis(subject, message));
  }
  // Nothing written for `input`, for the reason `why` (said, unless `said` already).
  ExtractOutcome NotDone(const std::string& input, const std::string& why, bool said = false);
  // The output set's failure, said; nothing written.
  ExtractOutcome NotDone(const std::string& input, const OutputSet& outputs);

  // The file open in the input, to `output`, and to standard output, which cannot take back what
  // it was given: a stream cut short by a failure stays cut short, and says so.
  ExtractOutcome File(const std::string& input, const std::string& output);
  ExtractOutcome ToStandardOutput(const std::string& input);

  // The tracks of `sheet` (extract_tracks.cpp): each to "NN - TITLE.dts" in the sheet's folder,
  // or in the directory -o names; with --join, or to standard output, all to one output,
  // `joinedName` without -o. `firstOpen`: its first image is open in the input already (a file
  // that holds its own sheet).
  ExtractOutcome Tracks(const SheetInput& sheet, bool firstOpen, const std::string& joinedName);
  // Where a track's file goes: the sheet's folder, or the directory that -o names. False (said)
  // when -o names no directory.
  bool TrackFolder(const SheetInput& sheet, std::string& folder);
  // Scans every image of the sheet into `outputs`, `joined` the one output of them all (or
  // OutputSet::kNone). False (said, and `why` for the outcome) when one cannot be read or an
  // output cannot be written.
  bool WriteImages(const SheetInput& sheet, bool firstOpen, OutputSet& outputs,
                   const std::string& folder, std::size_t joined, std::vector<FileReport>& reports,
                   std::string& why);

  RunInput in_;
  OutputPlace& place_;
  RunPrinter& printer_;
  const ExtractOptions options_;
};

// The outputs of an input written: each with its frames and bytes and whether it is whole, and
// whether the input lacked frames.
ExtractOutcome Written(const std::string& input, const OutputSet& outputs, bool joined,
                       std::vector<FileReport> reports);

// The exit status of one input's outcome.
int StatusOf(const ExtractOutcome& outcome);

// The outcomes of an extract, in the order of the names: counted for the run's status, and each
// one's object of the document of extract --json printed as it comes, where `json` asks for it.
class ExtractReports {
 public:
  ExtractReports(RunPrinter& printer, bool json);

  void Take(const ExtractOutcome& outcome);
  // Prints the end of the document, with the status; the run's status.
  int End();

 private:
  RunPrinter& printer_;
  const bool json_;
  JsonWriter document_;
  int status_;
};

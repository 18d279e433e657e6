// dtscd extract: the stream of each file, whole frames only, as an ordinary (16be) .dts file.
// Which output each frame goes to is the disc library's (extraction.h); the files written, the
// output set's (output_set.h); a cue sheet's tracks are in extract_sheet.cpp.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "extract_report.h"
#include "extract_sheet.h"
#include "extraction.h"
#include "file.h"
#include "input.h"
#include "jobs.h"
#include "options.h"
#include "output_set.h"
#include "platform.h"
#include "progress.h"
#include "verbs.h"

const char* const kExtractUsage =
    "Usage: dtscd extract [-f] [-q] [--join] [--json] [-j N] [-o OUT] FILE...\n"
    "Writes the DTS stream of each FILE (a stream in any form, or a WAVE, FLAC, WavPack or AIFF\n"
    "file such as a rip; - is standard input) in the 16be form of an ordinary .dts file: every\n"
    "whole frame, in order, and nothing else; padding, pauses and damaged frames are left out.\n"
    "The output is FILE.dts, never FILE itself; a FILE of several programmes (tracks between\n"
    "pauses, or changes of stream) gives one file for each, FILE.01.dts, FILE.02.dts, ...\n"
    "Tracks without a pause between them (a gapless disc) make one programme; a cue sheet gives\n"
    "their starts. Outputs take their names only once all of them are whole: a run stopped at\n"
    "any moment leaves no file behind.\n"
    "A cue sheet (FILE.cue, or cdrdao's FILE.toc) gives a file for each track that holds a\n"
    "stream, 'NN - TITLE.dts' in the sheet's directory (or in the directory -o names), each\n"
    "track from its INDEX 01 to the next (on a gapless disc cut at the whole frame nearest\n"
    "each index); with --join, one file, the sheet's name with .dts for .cue (or -o OUT). A\n"
    "FLAC file that holds its own sheet (a CUESHEET block or tag) gives its tracks so too.\n"
    "\n"
    "  -o OUT      write to OUT (one FILE only; several programmes: OUT with .01, .02, ...\n"
    "              before its extension); -o - writes to standard output (never a terminal),\n"
    "              the programmes joined, the summary going to standard error\n"
    "  --join      write the programmes of a FILE back to back into one file\n"
    "  --json      a JSON document on standard output: each FILE's outputs, with their\n"
    "              frames and status\n"
    "  -j N        extract N files at a time (--jobs N; 0: one for each core); the\n"
    "              messages come in the order of the files all the same\n"
    "  -f          replace an existing output file\n"
    "  -q          no line of progress on a terminal\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when every output holds its whole stream; 3 when the outputs were\n"
    "written, whole frames only, but some FILE lacked frames (damage, a cut, a FLAC file's\n"
    "MD5); 1 when a FILE could not be done (nothing written for it); 2 for wrong usage.\n";

namespace {

// What one extract run shares among its files: the buffers, the options, the line of progress.
struct Run {
  Input in;
  File out;
  bool force = false;
  bool join = false;
  ProgressLine* progress = nullptr;
};

// The warnings on standard error after the summary of a stream written from `input`.
void Warn(const std::string& input, const FileReport& report) {
  for (const std::string& warning : FileWarnings(report)) Diagnose(input, warning);
}

// Nothing written for `input`, for the reason `why` (said on standard error).
ExtractOutcome NotDone(const std::string& input, const std::string& why) {
  Diagnose(input, why);
  ExtractOutcome outcome;
  outcome.input = input;
  outcome.error = why;
  return outcome;
}

// The output set's failure, said; nothing written.
ExtractOutcome NotDone(const std::string& input, const OutputSet& outputs) {
  outputs.SayWhy();
  ExtractOutcome outcome;
  outcome.input = input;
  outcome.error = "an output could not be written (standard error says why)";
  return outcome;
}

// Written: each output of `outputs` with its frames and bytes, whether it is whole, and whether
// the input lacked frames.
ExtractOutcome Written(const std::string& input, const OutputSet& outputs, bool joined,
                       std::vector<FileReport> reports) {
  ExtractOutcome outcome;
  outcome.input = input;
  const std::vector<bool> whole = OutputsWhole(reports, outputs.Size(), joined);
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    outcome.outputs.push_back({outputs.Name(i), outputs.Frames(i), outputs.Bytes(i), whole[i]});
  }
  const bool lacks = std::any_of(reports.begin(), reports.end(),
                                 [](const FileReport& r) { return r.LacksFrames(); });
  outcome.result = lacks ? ExtractOutcome::Result::kLacksFrames : ExtractOutcome::Result::kWhole;
  outcome.reports = std::move(reports);
  return outcome;
}

// Extracts one file, open in the run's input, to `output`.
ExtractOutcome ExtractFile(Run& run, const std::string& input, const std::string& output) {
  OutputSet outputs(OutputSet::Wording::kFile, {input}, run.force);
  // Only what no output may ever be (the input, or what is not a plain file) is refused before
  // the scan: whether OUT itself is written, or OUT.01, OUT.02, ... in its place, the scan
  // tells, and an existing name is refused when the names are given.
  if (!outputs.MayName(output, /*replace=*/true)) return NotDone(input, outputs);
  // The stream is written into a hidden file beside the output, which takes the output's name
  // only once the whole stream is there (see output_set.h).
  const std::size_t first = outputs.Add(output, &run.out);
  if (first == OutputSet::kNone) return NotDone(input, outputs);
  SetWriter sink(outputs, output, first);
  ProgrammeExtraction writer(sink, run.join);
  ScanWithProgress(run.in, writer, *run.progress, input, [&outputs] { return outputs.Failed(); });
  const FileReport& report = run.in.Report();
  if (outputs.Failed()) return NotDone(input, outputs);
  if (!report.readable) return NotDone(input, report.readError + "; nothing written");
  if (!outputs.Flush()) return NotDone(input, outputs);
  if (!report.Found()) return NotDone(input, NothingFound(report));
  // One output per programme, OUT.01, OUT.02, ...; all are named, or none.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    if (outputs.Size() > 1) outputs.Rename(i, NumberedName(output, i + 1));
    names.push_back(outputs.Name(i));
  }
  if (!outputs.Finish()) return NotDone(input, outputs);

  Diagnose(input, FileSummary(report, output, names));
  Warn(input, report);
  return Written(input, outputs, run.join, {report});
}

// Extracts one file, open in the run's input, to standard output, which cannot take back what it
// was given: a stream cut short by a failure stays cut short, and says so.
ExtractOutcome ExtractToStandardOutput(Run& run, const std::string& input) {
  OutputSet outputs(OutputSet::Wording::kFile, {input}, /*force=*/false);
  const std::size_t only = outputs.AddStandardOutput(&run.out);
  if (only == OutputSet::kNone) return NotDone(input, outputs);
  // Standard output takes the programmes back to back: there is no name to number.
  SetWriter sink(outputs, "standard output", only);
  ProgrammeExtraction writer(sink, /*join=*/true);
  ScanWithProgress(run.in, writer, *run.progress, input, [&outputs] { return outputs.Failed(); });
  const FileReport& report = run.in.Report();
  const bool written = outputs.Finish();
  const std::string cut = report.facts.frames > 0 ? "; the stream written is cut short" : "";
  if (!report.readable) {
    return NotDone(input, report.readError + (cut.empty() ? "; nothing written" : cut));
  }
  if (!written) return NotDone(input, outputs);
  if (!report.Found()) return NotDone(input, NothingFound(report));
  Diagnose(input, FileSummary(report, "standard output", {"standard output"}));
  Warn(input, report);
  return Written(input, outputs, /*joined=*/true, {report});
}

// Extracts what the command line names as `input`: a file, a sheet's tracks, or the tracks of a
// file that holds its own sheet (joined, to standard output, they are the file's stream).
ExtractOutcome ExtractArgument(Run& run, const std::string& input,
                               const std::optional<std::string>& output) {
  SheetInput sheet;
  std::string error;
  switch (run.in.OpenArgument(input, sheet, error)) {
    case Opened::kUnreadable:
      return NotDone(input, run.in.Report().readError + "; nothing written");
    case Opened::kRefusedSheet:
      return NotDone(input, error + (error.ends_with("nothing read") ? "" : "; nothing written"));
    case Opened::kSheet:
      return ExtractSheet(run.in, sheet, output, run.force, run.join, *run.progress);
    case Opened::kFile:
      break;
  }
  if (output == "-") return ExtractToStandardOutput(run, input);
  if (run.in.OwnCueSheet() != nullptr) {
    return ExtractOwnSheet(run.in, input, output, run.force, run.join, *run.progress);
  }
  return ExtractFile(run, input, output.value_or(input + ".dts"));
}

// The exit status of one input's outcome.
int StatusOf(const ExtractOutcome& outcome) {
  switch (outcome.result) {
    case ExtractOutcome::Result::kWhole:
      return kExitOk;
    case ExtractOutcome::Result::kLacksFrames:
      return kExitIncomplete;
    case ExtractOutcome::Result::kNotDone:
      break;
  }
  return kExitFailure;
}

}  // namespace

int RunExtract(std::span<const std::string_view> arguments) {
  std::optional<std::string> output;
  bool force = false;
  bool join = false;
  bool json = false;
  bool quiet = false;
  std::optional<std::string> jobsText;
  const std::array options = {Value("-o", "--output", output), Flag("-f", "--force", force),
                              Flag("", "--join", join),        Flag("", "--json", json),
                              Flag("-q", "--quiet", quiet),    Value("-j", "--jobs", jobsText)};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(arguments, options, parsed, error)) return UsageError("extract: " + error);
  if (parsed.help) {
    std::fputs(kExtractUsage, stdout);
    return kExitOk;
  }
  if (parsed.files.empty()) return UsageError("extract: no FILE given");
  if (output && parsed.files.size() > 1) return UsageError("extract: -o takes one FILE only");
  if (!output && std::find(parsed.files.begin(), parsed.files.end(), "-") != parsed.files.end()) {
    return UsageError("extract: standard input (-) has no name to give its output: use -o");
  }
  if (json && output == "-") {
    return UsageError("extract: --json and -o - both write to standard output");
  }
  std::size_t jobs = 1;
  if (jobsText && !ParseJobs(*jobsText, jobs)) {
    return UsageError("extract: " + JobsError(*jobsText));
  }
  // A stream on a terminal is a screenful of noise, and the terminal's state may suffer.
  if (output == "-" && platform::StdoutIsTerminal()) {
    Diagnose("standard output",
             "is a terminal, where a stream is noise; nothing written "
             "(send it to a file or a pipe: -o - >FILE, or -o - | ...)");
    return kExitFailure;
  }

  ProgressLine progress(quiet);
  // Each job has a run of its own (its input and output buffers), and does file after file;
  // what a file gives, messages included, is handed on in the order of the files.
  std::vector<Run> runs(std::min(WorkersFor(jobs), parsed.files.size()));
  for (Run& run : runs) {
    run.force = force;
    run.join = join;
    run.progress = &progress;
  }
  const bool severalAtOnce = runs.size() > 1;
  JsonWriter document;
  if (json) {
    document.BeginObject();
    document.Key("files");
    document.BeginArray();
  }
  int status = kExitOk;
  struct Done {
    ExtractOutcome outcome;
    std::string messages;  // what it said, held while other files were being done
  };
  InOrder<Done>(
      parsed.files.size(), runs.size(),
      [&](std::size_t file, std::size_t job) {
        if (!severalAtOnce)
          return Done{ExtractArgument(runs[job], std::string(parsed.files[file]), output), {}};
        MessagesHeld held;
        ExtractOutcome outcome =
            ExtractArgument(runs[job], std::string(parsed.files[file]), output);
        return Done{std::move(outcome), held.Take()};
      },
      [&](std::size_t /*file*/, Done&& done) {
        if (!done.messages.empty()) {
          progress.Above([&] { platform::WriteStandardError(done.messages); });
        }
        status = WorseStatus(status, StatusOf(done.outcome));
        if (json) {
          WriteExtractJson(document, done.outcome);
          std::fputs(document.Take().c_str(), stdout);
        }
      });
  if (json) {
    document.EndArray();
    document.Key("status");
    document.Number(static_cast<std::uint64_t>(status));
    document.EndObject();
    std::fputs(document.Take().c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      Diagnose("standard output", "cannot write the report");
      return kExitFailure;
    }
  }
  return status;
}

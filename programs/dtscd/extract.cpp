// dtscd extract: the stream of each file, whole frames only, as an ordinary (16be) .dts file.
// What is done with each file and said of it is the runs' (lib/runs/extract_run.h); where the
// files go until they are named, the hidden files' (hidden_outputs.h); here, the options, the
// jobs and the files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "extract_run.h"
#include "hidden_outputs.h"
#include "input.h"
#include "jobs.h"
#include "options.h"
#include "platform.h"
#include "progress.h"
#include "verbs.h"

const char* const kExtractUsage =
    "Usage: dtscd extract [-f] [-q] [--core] [--join] [--json] [-j N] [-o OUT] FILE...\n"
    "Writes the DTS stream of each FILE (a stream in any form, or a WAVE, FLAC, WavPack or AIFF\n"
    "file such as a rip; - is standard input) in the 16be form of an ordinary .dts file: every\n"
    "whole frame, in order, and nothing else; padding, pauses and damaged frames are left out.\n"
    "A DTS-HD stream's frames keep their extension substreams (the stream exactly), unless\n"
    "--core writes their cores alone, which a CD carries. The output is FILE.dts, never FILE\n"
    "itself; a FILE of several programmes (tracks between pauses, or changes of stream) gives\n"
    "one file for each, FILE.01.dts, FILE.02.dts, ... Tracks without a pause between them (a\n"
    "gapless disc) make one programme; a cue sheet gives their starts. Outputs take their names\n"
    "only once all of them are whole: a run stopped at any moment leaves no file behind.\n"
    "A cue sheet (FILE.cue, or cdrdao's FILE.toc) gives a file for each track that holds a\n"
    "stream, 'NN - TITLE.dts' in the sheet's directory (or in the directory -o names), each\n"
    "track from its INDEX 01 to the next (on a gapless disc cut at the whole frame nearest\n"
    "each index); with --join, one file, the sheet's name with .dts for .cue (or -o OUT). A\n"
    "FLAC file that holds its own sheet (a CUESHEET block or tag) gives its tracks so too.\n"
    "\n"
    "  -o OUT      write to OUT (one FILE only; several programmes: OUT with .01, .02, ...\n"
    "              before its extension); -o - writes to standard output (never a terminal),\n"
    "              the programmes joined, the summary going to standard error\n"
    "  --core      write the core of each frame alone, a DTS-HD stream's extension\n"
    "              substreams left out (what ffmpeg's -bsf:a dca_core gives)\n"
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

// What one job of an extract keeps from file to file: its input and its outputs, with their
// buffers, and its extraction over them.
struct Job {
  Job(ProgressLine& progress, RunPrinter& printer, const ExtractOptions& options)
      : files(progress), extractor(files, outputs, printer, options) {}
  FileInputs files;
  HiddenOutputs outputs;
  Extractor extractor;
};

}  // namespace

int RunExtract(std::span<const std::string_view> arguments) {
  std::optional<std::string> output;
  bool force = false;
  bool join = false;
  bool json = false;
  bool quiet = false;
  bool core = false;
  std::optional<std::string> jobsText;
  const std::array options = {Value("-o", "--output", output), Flag("-f", "--force", force),
                              Flag("", "--core", core),        Flag("", "--join", join),
                              Flag("", "--json", json),        Flag("-q", "--quiet", quiet),
                              Value("-j", "--jobs", jobsText)};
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
  std::size_t jobCount = 1;
  if (jobsText && !ParseJobs(*jobsText, jobCount)) {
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
  StandardStreams printer;
  ExtractOptions told;
  told.output = output;
  told.force = force;
  told.join = join;
  told.keep = core ? Keep::kCoreOnly : Keep::kWholeFrames;
  // Each job has its own input and outputs (their buffers), and does file after file; what a
  // file gives, messages included, is handed on in the order of the files.
  std::vector<std::unique_ptr<Job>> jobs(std::min(WorkersFor(jobCount), parsed.files.size()));
  for (std::unique_ptr<Job>& job : jobs) job = std::make_unique<Job>(progress, printer, told);
  const bool severalAtOnce = jobs.size() > 1;
  // Each job may hold a hundred outputs open at once, each with its directory.
  if (severalAtOnce) platform::RaiseOpenFileLimit();
  ExtractReports reports(printer, json);
  struct Done {
    ExtractOutcome outcome;
    std::string messages;  // what it said, held while other files were being done
  };
  InOrder<Done>(
      parsed.files.size(), jobs.size(),
      [&](std::size_t file, std::size_t job) {
        Extractor& extractor = jobs[job]->extractor;
        if (!severalAtOnce) return Done{extractor.Argument(std::string(parsed.files[file])), {}};
        MessagesHeld held;
        ExtractOutcome outcome = extractor.Argument(std::string(parsed.files[file]));
        return Done{std::move(outcome), held.Take()};
      },
      [&](std::size_t /*file*/, Done&& done) {
        if (!done.messages.empty()) {
          progress.Above([&] { platform::WriteStandardError(done.messages); });
        }
        reports.Take(done.outcome);
      });
  const int status = reports.End();
  if (json && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) {
    Diagnose("standard output", "cannot write the report");
    return kExitFailure;
  }
  return status;
}

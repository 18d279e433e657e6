// dtscd check: a report on each file, for a person or (--json) for a script. What each file
// gives and how it is printed are the runs' (lib/runs/check_run.h); here, the options, the jobs
// and the files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "check_run.h"
#include "exit_status.h"
#include "input.h"
#include "jobs.h"
#include "options.h"
#include "verbs.h"

const char* const kCheckUsage =
    "Usage: dtscd check [-q] [--json] [--pause SECONDS] [-j N] FILE...\n"
    "Reports on each FILE, a DTS stream or a file that carries one: a WAVE file (RF64 and\n"
    "BW64 too), a FLAC or WavPack file (its MD5 checked), an AIFF or AIFC file, an S/PDIF\n"
    "capture (IEC 61937), raw or in any of those; - is standard input. A format dtscd does\n"
    "not read (APE, TTA, M4A, Ogg, Matroska, MPEG-TS, MP4) is named, with the ffmpeg\n"
    "command that makes of it a file it reads. The report gives its form, sample rate,\n"
    "channels, frame size, real rate, frames, playing time, where the first frame starts and\n"
    "what lies around the frames; then a verdict, and every problem that keeps it off a CD\n"
    "with what to do about it. A file of several programmes (tracks between pauses of\n"
    "silence, or changes of stream) has a line for each. With several files, a last line\n"
    "lays the CD-ready ones out on a disc: each programme a track of whole sectors, with a\n"
    "pause before each, and the time left or missing on a 74- and an 80-minute disc.\n"
    "A FILE named .cue that is a cue sheet, or cdrdao's .toc, is read with its images (WAVE,\n"
    "FLAC, WavPack, AIFF, or BINARY and MOTOROLA raw samples; a missing one is looked for\n"
    "with .flac or .wav): each image is reported with the sheet's tracks as its programmes,\n"
    "each from its INDEX 01 to the next, with its title, times, frames, problems and notes. A\n"
    "FLAC file's own sheet (its CUESHEET block or tag) gives its tracks so too.\n"
    "\n"
    "  --json             one JSON document instead: an object with an array of the\n"
    "                     files and the album's figures\n"
    "  --pause SECONDS    the pause before each track in the last line (2; 0 allowed)\n"
    "  -j, --jobs N       check N files at a time (0: one for each core); the reports\n"
    "                     come in the order of the files all the same\n"
    "  -q, --quiet        no line of progress on a terminal\n"
    "  -h, --help         this text\n"
    "\n"
    "Each FILE answers the question of its kind: a stream, whether it plays from a CD once\n"
    "wrapped; a rip (WAVE, FLAC, a cue sheet), whether every frame of its stream comes out\n"
    "whole and it plays from a CD as it is.\n"
    "Exit status: 0 when every FILE answers yes; 3 when frames of some do not come out whole\n"
    "(damage, a cut, a FLAC file's MD5) and nothing else is amiss; 1 when a FILE cannot be\n"
    "read, holds no stream, or is not fit for a CD otherwise; 2 for wrong usage.\n";

namespace {

// Seconds, 0 or more (up to an hour): the pause before each track.
bool ParsePause(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && seconds >= 0 && seconds <= 3600;
}

// What one job of a check keeps from file to file: its input, with its buffers.
struct Job {
  explicit Job(ProgressLine& progress) : files(progress) {}
  FileInputs files;
  RunInput input{files};
};

}  // namespace

int RunCheck(std::span<const std::string_view> arguments) {
  bool jsonOutput = false;
  bool quiet = false;
  std::optional<std::string> pauseText;
  std::optional<std::string> jobsText;
  const std::array options = {Flag("", "--json", jsonOutput), Value("", "--pause", pauseText),
                              Value("-j", "--jobs", jobsText), Flag("-q", "--quiet", quiet)};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(arguments, options, parsed, error)) return UsageError("check: " + error);
  if (parsed.help) {
    std::fputs(kCheckUsage, stdout);
    return kExitOk;
  }
  if (parsed.files.empty()) return UsageError("check: no FILE given");
  double pause = kTrackPause;
  if (pauseText && !ParsePause(*pauseText, pause)) {
    return UsageError("check: --pause takes seconds, 0 or more, not '" + *pauseText + "'");
  }
  std::size_t jobCount = 1;
  if (jobsText && !ParseJobs(*jobsText, jobCount)) {
    return UsageError("check: " + JobsError(*jobsText));
  }

  // Each file's report goes out as soon as it is the next, and only the figures of the last line
  // are kept: a check of any number of files holds a file's worth for each job. Each job's input
  // serves file after file, so its buffers are made once.
  ProgressLine progress(quiet);
  std::vector<std::unique_ptr<Job>> jobs(std::min(WorkersFor(jobCount), parsed.files.size()));
  for (std::unique_ptr<Job>& job : jobs) job = std::make_unique<Job>(progress);
  StandardStreams printer;
  CheckReports reports(printer, pause, /*text=*/!jsonOutput, /*json=*/jsonOutput);
  InOrder<std::vector<FileReport>>(
      parsed.files.size(), jobs.size(),
      [&](std::size_t file, std::size_t job) {
        return Examine(std::string(parsed.files[file]), jobs[job]->input);
      },
      [&](std::size_t /*file*/, std::vector<FileReport>&& examined) {
        progress.Above([&] {
          for (const FileReport& report : examined) {
            reports.Take(report);
            // Out before the line of progress comes back under it.
            std::fflush(stdout);
          }
        });
      });
  progress.Clear();
  const int status = reports.End();
  // A report that did not reach its reader is no report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Diagnose("standard output", "cannot write the report");
    return kExitFailure;
  }
  return status;
}

// dtscd check: a report on each file, for a person or (--json) for a script.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "album.h"
#include "album_line.h"
#include "exit_status.h"
#include "input.h"
#include "jobs.h"
#include "options.h"
#include "problem_rules.h"
#include "report.h"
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

// The samples of each programme of a CD-ready file: its tracks on a disc (but the hidden track
// of a cue sheet, which is none: see HiddenSamples).
std::vector<std::uint64_t> Tracks(const FileReport& report) {
  std::vector<std::uint64_t> tracks;
  tracks.reserve(report.facts.programmes.size());
  for (const Programme& p : report.facts.programmes) tracks.push_back(p.samples);
  if (!report.tracks.empty() && report.tracks.front().Hidden() && !tracks.empty()) {
    tracks.erase(tracks.begin());
  }
  return tracks;
}

// The samples of the hidden track before track 1 of a cue sheet's image; 0 without one.
std::uint64_t HiddenSamples(const FileReport& report) {
  const bool hidden = !report.tracks.empty() && report.tracks.front().Hidden();
  return hidden ? report.tracks.front().programme.samples : 0;
}

// A file's status: 0 when it answers the question of its kind yes, 3 when nothing but frames
// that do not come out whole stands in the way, 1 otherwise (see dtscd(1)).
int StatusOf(const FileReport& report) {
  if (report.CdReady()) return kExitOk;
  return report.OnlyLacksFrames() ? kExitIncomplete : kExitFailure;
}

// Prints the report of the `files`th file (into `json` when there is one), and counts it.
void Take(const FileReport& report, JsonWriter* json, std::size_t files, Album& album,
          int& status) {
  if (!report.readable) Diagnose(report.path, report.readError);
  if (report.CdReady()) {
    album.AddTracks(Tracks(report), HiddenSamples(report));
  } else {
    album.AddOther();
  }
  status = WorseStatus(status, StatusOf(report));
  if (json != nullptr) {
    WriteReportJson(*json, report);
    std::fputs(json->Take().c_str(), stdout);
  } else {
    if (files > 1) std::fputs("\n", stdout);
    std::fputs(ReportText(report).c_str(), stdout);
  }
  // Out before the line of progress comes back under it.
  std::fflush(stdout);
}

// The reports of the file at `path`, examined with `input`: one, its tracks those of the sheet it
// holds of itself where it holds one; or, for a sheet, one for each of its images, or that of
// the sheet refused. The line of progress is kept up on `progress` while each is read.
std::vector<FileReport> Examine(const std::string& path, Input& input, ProgressLine& progress) {
  std::vector<FileReport> reports;
  SheetInput sheet;
  std::string error;
  switch (input.OpenArgument(path, sheet, error)) {
    case Opened::kUnreadable:
      reports.push_back(input.Report());
      break;
    case Opened::kFile:
      if (const cue::CueSheet* own = input.OwnCueSheet()) {
        TrackSurvey survey(*own, 0);
        ScanWithProgress(input, survey, progress, path, {}, /*convert=*/false);
      } else {
        Survey survey;
        ScanWithProgress(input, survey, progress, path, {}, /*convert=*/false);
      }
      reports.push_back(input.Report());
      break;
    case Opened::kRefusedSheet:
      reports.push_back(RefusedSheet(path, error));
      break;
    case Opened::kSheet:
      for (const SheetImage& image : sheet.images) {
        TrackSurvey survey(sheet.sheet, image.file);
        if (input.Open(image.path, ImageAs(sheet, image))) {
          ScanWithProgress(input, survey, progress, image.path, {}, /*convert=*/false);
        }
        reports.push_back(input.Report());
      }
      FindSheetProblems(reports);
      break;
  }
  return reports;
}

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
  double pause = 2.0;
  if (pauseText && !ParsePause(*pauseText, pause)) {
    return UsageError("check: --pause takes seconds, 0 or more, not '" + *pauseText + "'");
  }
  std::size_t jobs = 1;
  if (jobsText && !ParseJobs(*jobsText, jobs)) return UsageError("check: " + JobsError(*jobsText));

  // Each file's report goes out as soon as it is the next, and only the figures of the last line
  // are kept: a check of any number of files holds a file's worth for each job. Each job's input
  // serves file after file, so its buffers are made once.
  std::vector<Input> inputs(std::min(WorkersFor(jobs), parsed.files.size()));
  ProgressLine progress(quiet);
  // The document is one object whatever the count of files, its files in an array and the
  // album's figures beside them, so that a script reads every check the same way.
  JsonWriter json;
  if (jsonOutput) {
    json.BeginObject();
    json.Key("files");
    json.BeginArray();
  }
  std::size_t files = 0;
  Album album(pause);
  int status = kExitOk;
  InOrder<std::vector<FileReport>>(
      parsed.files.size(), inputs.size(),
      [&](std::size_t file, std::size_t job) {
        return Examine(std::string(parsed.files[file]), inputs[job], progress);
      },
      [&](std::size_t /*file*/, std::vector<FileReport>&& reports) {
        progress.Above([&] {
          for (const FileReport& report : reports) {
            Take(report, jsonOutput ? &json : nullptr, ++files, album, status);
          }
        });
      });
  progress.Clear();
  if (jsonOutput) {
    json.EndArray();
    json.Key("album");
    WriteAlbumJson(json, album);
    json.EndObject();
    std::fputs(json.Take().c_str(), stdout);
  } else if (files > 1) {
    std::fputs("\n", stdout);
    std::fputs(AlbumLine(album).c_str(), stdout);
  }
  // A report that did not reach its reader is no report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Diagnose("standard output", "cannot write the report");
    return kExitFailure;
  }
  return status;
}

#include "check_run.h"

#include <cstdint>

#include "album_line.h"
#include "exit_status.h"
#include "problem_rules.h"
#include "report.h"

namespace {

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

}  // namespace

std::vector<FileReport> Examine(const std::string& path, RunInput& input) {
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
        input.Scan(survey, /*convert=*/false, path);
      } else {
        Survey survey;
        input.Scan(survey, /*convert=*/false, path);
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
          input.Scan(survey, /*convert=*/false, image.path);
        }
        reports.push_back(input.Report());
      }
      FindSheetProblems(reports);
      break;
  }
  return reports;
}

int StatusOf(const FileReport& report) {
  if (report.CdReady()) return kExitOk;
  return report.OnlyLacksFrames() ? kExitIncomplete : kExitFailure;
}

CheckReports::CheckReports(RunPrinter& printer, double pause, bool text, bool json)
    : printer_(printer), text_(text), json_(json), album_(pause), status_(kExitOk) {
  if (json_) {
    document_.BeginObject();
    document_.Key("files");
    document_.BeginArray();
  }
}

void CheckReports::Take(const FileReport& report) {
  if (!report.readable) printer_.Message(Diagnosis(report.path, report.readError));
  if (report.CdReady()) {
    album_.AddTracks(Tracks(report), HiddenSamples(report));
  } else {
    album_.AddOther();
  }
  status_ = WorseStatus(status_, StatusOf(report));
  ++reports_;
  if (json_) {
    WriteReportJson(document_, report);
    printer_.Json(document_.Take());
  }
  if (text_) {
    if (reports_ > 1) printer_.Text("\n");
    printer_.Text(ReportText(report));
  }
}

int CheckReports::End() {
  if (json_) {
    document_.EndArray();
    document_.Key("album");
    WriteAlbumJson(document_, album_);
    document_.EndObject();
    printer_.Json(document_.Take());
  }
  if (text_ && reports_ > 1) {
    printer_.Text("\n");
    printer_.Text(AlbumLine(album_));
  }
  return status_;
}

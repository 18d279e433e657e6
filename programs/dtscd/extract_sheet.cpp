// dtscd extract of a cue sheet: each track's frames to a file of its own (the disc library's
// extraction says which), or all of them to one, written through the output set.
#include "extract_sheet.h"

#include <string>
#include <vector>

#include "extract_report.h"
#include "extraction.h"
#include "options.h"
#include "output_set.h"
#include "path_names.h"
#include "platform.h"
#include "sheet_input.h"

namespace {

// Where a track's file goes: the sheet's folder, or the directory that -o names. False (said)
// when -o names no directory.
bool TrackFolder(const SheetInput& sheet, const std::optional<std::string>& output,
                 std::string& folder) {
  folder = sheet.folder;
  if (!output) return true;
  const platform::PathKind kind = platform::KindOfPath(*output);
  if (kind == platform::PathKind::kInvalid) {
    Diagnose(*output, InvalidName(*output) + "; nothing written");
    return false;
  }
  if (kind == platform::PathKind::kBadName) {
    Diagnose(*output, "cannot be a directory's name: " +
                          platform::ErrorText(platform::LastError()) + "; nothing written");
    return false;
  }
  if (kind == platform::PathKind::kMissing) {
    Diagnose(*output,
             "no such directory: for a cue sheet's tracks, -o names the directory to write them "
             "in, which must exist (or, with --join, the one file); nothing written");
    return false;
  }
  if (!platform::IsDirectory(*output)) {
    Diagnose(*output,
             "is not a directory: for a cue sheet's tracks, -o names the directory to write "
             "them in (or, with --join, the one file); nothing written");
    return false;
  }
  folder = *output;
  if (!EndsInSeparator(folder)) folder += '/';
  return true;
}

// Scans every image of the sheet into `outputs`; `firstOpen`: the first is open in `in` already
// (a file that holds its own sheet). False (said, and `why` for the outcome) when one cannot be
// read or an output cannot be written.
bool WriteImages(Input& in, const SheetInput& sheet, bool firstOpen, OutputSet& outputs,
                 const std::string& folder, std::size_t joined, ProgressLine& progress,
                 std::vector<FileReport>& reports, std::string& why) {
  for (const SheetImage& image : sheet.images) {
    SetWriter sink(outputs, folder, joined);
    TrackExtraction writer(sheet.sheet, image.file, sink, folder, joined != OutputSet::kNone);
    const bool open = firstOpen && &image == &sheet.images.front();
    if (open || in.Open(image.path, ImageAs(sheet, image))) {
      ScanWithProgress(in, writer, progress, image.path, [&outputs] { return outputs.Failed(); });
    }
    FileReport report = in.Report();
    // A format that dtscd does not read is not scanned: nothing of it can be written.
    const bool read = report.readable && !report.foreign;
    if (outputs.Failed()) {
      outputs.SayWhy();
      why = "an output could not be written (standard error says why)";
      return false;
    }
    if (!read) {
      // Standard output cannot take back what it was given.
      const bool cut = outputs.Size() > 0 && outputs.IsStandardOutput(0) && outputs.Bytes(0) > 0;
      why = report.readError + (cut ? "; the stream written is cut short" : "; nothing written");
      Diagnose(report.path, why);
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

// The files a sheet's extract reads, which none of its outputs may be.
std::vector<std::string> Inputs(const SheetInput& sheet) {
  std::vector<std::string> inputs = {sheet.path};
  for (const SheetImage& image : sheet.images) inputs.push_back(image.path);
  return inputs;
}

// Nothing written of the sheet at `path`, for the reason `why` (said already when `said`).
ExtractOutcome SheetNotDone(const std::string& path, const std::string& why, bool said = false) {
  if (!said) Diagnose(path, why);
  ExtractOutcome outcome;
  outcome.input = path;
  outcome.error = why;
  return outcome;
}

// Extracts the tracks of `sheet` (see ExtractSheet); `firstOpen` as WriteImages takes it, and
// `joinedName` the one file of --join without -o.
ExtractOutcome ExtractTracks(Input& in, const SheetInput& sheet, bool firstOpen,
                             const std::string& joinedName,
                             const std::optional<std::string>& output, bool force, bool join,
                             ProgressLine& progress) {
  const std::string& path = sheet.path;
  const bool toStandardOutput = output == "-";
  join = join || toStandardOutput;
  std::string folder;
  if (!join && !TrackFolder(sheet, output, folder)) {
    return SheetNotDone(path, "-o names no directory; nothing written", /*said=*/true);
  }

  OutputSet outputs(OutputSet::Wording::kSheet, Inputs(sheet), force);
  std::size_t joined = OutputSet::kNone;
  if (join) {
    joined =
        toStandardOutput ? outputs.AddStandardOutput() : outputs.Add(output.value_or(joinedName));
    if (joined == OutputSet::kNone) {
      outputs.SayWhy();
      return SheetNotDone(path, "an output could not be written (standard error says why)",
                          /*said=*/true);
    }
  }
  std::vector<FileReport> reports;
  std::string why;
  if (!WriteImages(in, sheet, firstOpen, outputs, folder, joined, progress, reports, why)) {
    return SheetNotDone(path, why, /*said=*/true);
  }
  if (outputs.Size() == 0 || outputs.Bytes(0) == 0) {
    return SheetNotDone(path, "no DTS stream found in any track; nothing written");
  }
  if (!outputs.Finish()) {
    outputs.SayWhy();
    return SheetNotDone(path, "an output could not be written (standard error says why)",
                        /*said=*/true);
  }
  ExtractOutcome outcome;
  outcome.input = path;
  const std::vector<bool> whole = OutputsWhole(reports, outputs.Size(), join);
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    outcome.outputs.push_back({outputs.Name(i), outputs.Frames(i), outputs.Bytes(i), whole[i]});
  }
  Diagnose(path, SheetSummary(outcome.outputs, reports, join));
  bool lacks = false;
  for (const FileReport& r : reports) {
    for (const std::string& warning : SheetWarnings(r)) Diagnose(r.path, warning);
    lacks = lacks || r.LacksFrames();
  }
  outcome.result = lacks ? ExtractOutcome::Result::kLacksFrames : ExtractOutcome::Result::kWhole;
  outcome.reports = std::move(reports);
  return outcome;
}

}  // namespace

ExtractOutcome ExtractSheet(Input& in, const SheetInput& sheet,
                            const std::optional<std::string>& output, bool force, bool join,
                            ProgressLine& progress) {
  return ExtractTracks(in, sheet, /*firstOpen=*/false, JoinedName(sheet.path), output, force, join,
                       progress);
}

ExtractOutcome ExtractOwnSheet(Input& in, const std::string& path,
                               const std::optional<std::string>& output, bool force, bool join,
                               ProgressLine& progress) {
  SheetInput sheet;
  sheet.path = path;
  const std::size_t slash = LastSeparator(path);
  sheet.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  sheet.sheet = *in.OwnCueSheet();
  sheet.images.push_back({0, 0, path, SheetName::kAsWritten});
  return ExtractTracks(in, sheet, /*firstOpen=*/true, path + ".dts", output, force, join, progress);
}

// dtscd extract of a cue sheet: each track's frames to a file of its own (the disc library's
// extraction says which), or all of them to one, written through the output set.
#include "extract_sheet.h"

#include <string>
#include <vector>

#include "extract_report.h"
#include "extraction.h"
#include "options.h"
#include "output_set.h"
#include "platform.h"
#include "sheet_input.h"

namespace {

// Where a track's file goes: the sheet's folder, or the directory that -o names. False (said)
// when -o names no directory.
bool TrackFolder(const SheetInput& sheet, const std::optional<std::string>& output,
                 std::string& folder) {
  folder = sheet.folder;
  if (!output) return true;
  if (platform::KindOfPath(*output) == platform::PathKind::kMissing) {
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
  if (!folder.ends_with('/') && !folder.ends_with('\\')) folder += '/';
  return true;
}

// Scans every image of the sheet into `outputs`. False (said) when one cannot be read or an
// output cannot be written.
bool WriteImages(Input& in, const SheetInput& sheet, OutputSet& outputs, const std::string& folder,
                 std::size_t joined, std::vector<FileReport>& reports) {
  for (const SheetImage& image : sheet.images) {
    SetWriter sink(outputs, folder, joined);
    TrackExtraction writer(sheet.sheet, image.file, sink, folder, joined != OutputSet::kNone);
    if (in.Open(image.path, ImageAs(sheet, image))) {
      in.Scan(writer, /*convert=*/true, [&outputs] { return outputs.Failed(); });
    }
    FileReport report = in.Report();
    const bool read = report.readable;
    if (outputs.Failed()) {
      outputs.SayWhy();
      return false;
    }
    if (!read) {
      // Standard output cannot take back what it was given.
      const bool cut = outputs.Size() > 0 && outputs.IsStandardOutput(0) && outputs.Bytes(0) > 0;
      Diagnose(report.path, report.readError +
                                (cut ? "; the stream written is cut short" : "; nothing written"));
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

}  // namespace

std::optional<bool> ExtractSheet(Input& in, const std::string& path,
                                 const std::optional<std::string>& output, bool force, bool join) {
  SheetInput sheet;
  std::string error;
  switch (ReadSheetFile(path, sheet, error)) {
    case SheetRead::kNotASheet:
      return std::nullopt;
    case SheetRead::kRefused:
      Diagnose(path, error + (error.ends_with("nothing read") ? "" : "; nothing written"));
      return false;
    case SheetRead::kSheet:
      break;
  }
  const bool toStandardOutput = output == "-";
  join = join || toStandardOutput;
  std::string folder;
  if (!join && !TrackFolder(sheet, output, folder)) return false;

  OutputSet outputs(OutputSet::Wording::kSheet, Inputs(sheet), force);
  std::size_t joined = OutputSet::kNone;
  if (join) {
    joined = toStandardOutput ? outputs.AddStandardOutput()
                              : outputs.Add(output.value_or(JoinedName(path)));
    if (joined == OutputSet::kNone) {
      outputs.SayWhy();
      return false;
    }
  }
  std::vector<FileReport> reports;
  if (!WriteImages(in, sheet, outputs, folder, joined, reports)) return false;
  if (outputs.Size() == 0 || outputs.Bytes(0) == 0) {
    Diagnose(path, "no DTS stream found in any track; nothing written");
    return false;
  }
  if (!outputs.Finish()) {
    outputs.SayWhy();
    return false;
  }
  std::vector<WrittenOutput> written;
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    written.push_back({outputs.Name(i), outputs.Frames(i)});
  }
  Diagnose(path, SheetSummary(written, reports, join));
  for (const FileReport& r : reports) {
    for (const std::string& warning : SheetWarnings(r)) Diagnose(r.path, warning);
  }
  return true;
}

// dtscd extract of a sheet's tracks: each track's frames to a file of its own (the disc library's
// extraction says which), or all of them to one, written through the output set.
#include <string>
#include <vector>

#include "error_text.h"
#include "extract_run.h"
#include "path_names.h"

namespace {

// The files a sheet's extract reads, which none of its outputs may be.
std::vector<std::string> Inputs(const SheetInput& sheet) {
  std::vector<std::string> inputs = {sheet.path};
  for (const SheetImage& image : sheet.images) inputs.push_back(image.path);
  return inputs;
}

}  // namespace

bool Extractor::TrackFolder(const SheetInput& sheet, std::string& folder) {
  folder = sheet.folder;
  if (!options_.output) return true;
  const std::string& output = *options_.output;
  int error = 0;
  switch (place_.What(output, error)) {
    case OutputPlace::Under::kInvalid:
      Say(output, InvalidName(place_, output) + "; nothing written");
      return false;
    case OutputPlace::Under::kBadName:
      Say(output, "cannot be a directory's name: " + ErrorText(error) + "; nothing written");
      return false;
    case OutputPlace::Under::kNothing:
      Say(output,
          "no such directory: for a cue sheet's tracks, -o names the directory to write them "
          "in, which must exist (or, with --join, the one file); nothing written");
      return false;
    case OutputPlace::Under::kFile:
    case OutputPlace::Under::kOther:
      break;
  }
  if (!place_.IsDirectory(output)) {
    Say(output,
        "is not a directory: for a cue sheet's tracks, -o names the directory to write "
        "them in (or, with --join, the one file); nothing written");
    return false;
  }
  folder = output;
  if (!EndsInSeparator(folder)) folder += '/';
  return true;
}

bool Extractor::WriteImages(const SheetInput& sheet, bool firstOpen, OutputSet& outputs,
                            const std::string& folder, std::size_t joined,
                            std::vector<FileReport>& reports, std::string& why) {
  for (const SheetImage& image : sheet.images) {
    SetWriter sink(outputs, folder, joined);
    TrackExtraction writer(sheet.sheet, image.file, sink, folder, joined != OutputSet::kNone,
                           options_.keep);
    const bool open = firstOpen && &image == &sheet.images.front();
    if (open || in_.Open(image.path, ImageAs(sheet, image))) {
      in_.Scan(writer, /*convert=*/true, image.path, [&outputs] { return outputs.Failed(); });
    }
    FileReport report = in_.Report();
    // A format that dtscd does not read is not scanned: nothing of it can be written.
    const bool read = report.readable && !report.foreign;
    if (outputs.Failed()) {
      outputs.SayWhy(printer_);
      why = "an output could not be written (standard error says why)";
      return false;
    }
    if (!read) {
      // Standard output cannot take back what it was given.
      const bool cut = outputs.Size() > 0 && outputs.IsStandardOutput(0) && outputs.Bytes(0) > 0;
      why = report.readError + (cut ? "; the stream written is cut short" : "; nothing written");
      Say(report.path, why);
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

ExtractOutcome Extractor::Tracks(const SheetInput& sheet, bool firstOpen,
                                 const std::string& joinedName) {
  const std::string& path = sheet.path;
  const bool toStandardOutput = options_.output == "-";
  const bool join = options_.join || toStandardOutput;
  std::string folder;
  if (!join && !TrackFolder(sheet, folder)) {
    return NotDone(path, "-o names no directory; nothing written", /*said=*/true);
  }

  OutputSet outputs(place_, OutputSet::Wording::kSheet, Inputs(sheet), options_.force);
  std::size_t joined = OutputSet::kNone;
  if (join) {
    joined = toStandardOutput ? outputs.AddStandardOutput()
                              : outputs.Add(options_.output.value_or(joinedName));
    if (joined == OutputSet::kNone) return NotDone(path, outputs);
  }
  std::vector<FileReport> reports;
  std::string why;
  if (!WriteImages(sheet, firstOpen, outputs, folder, joined, reports, why)) {
    return NotDone(path, why, /*said=*/true);
  }
  if (outputs.Size() == 0 || outputs.Bytes(0) == 0) {
    return NotDone(path, "no DTS stream found in any track; nothing written");
  }
  if (!outputs.Finish()) return NotDone(path, outputs);
  ExtractOutcome outcome = Written(path, outputs, join, std::move(reports));
  Say(path, SheetSummary(outcome.outputs, outcome.reports, join, options_.keep));
  for (const FileReport& r : outcome.reports) {
    for (const std::string& warning : SheetWarnings(r)) Say(r.path, warning);
  }
  return outcome;
}

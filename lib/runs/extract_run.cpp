#include "extract_run.h"

#include <algorithm>

#include "exit_status.h"
#include "path_names.h"

ExtractOutcome Extractor::NotDone(const std::string& input, const std::string& why, bool said) {
  if (!said) Say(input, why);
  ExtractOutcome outcome;
  outcome.input = input;
  outcome.error = why;
  return outcome;
}

ExtractOutcome Extractor::NotDone(const std::string& input, const OutputSet& outputs) {
  outputs.SayWhy(printer_);
  return NotDone(input, "an output could not be written (standard error says why)",
                 /*said=*/true);
}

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

ExtractOutcome Extractor::File(const std::string& input, const std::string& output) {
  OutputSet outputs(place_, OutputSet::Wording::kFile, {input}, options_.force);
  // Only what no output may ever be (the input, or what is not a plain file) is refused before
  // the scan: whether OUT itself is written, or OUT.01, OUT.02, ... in its place, the scan
  // tells, and an existing name is refused when the names are given.
  if (!outputs.MayName(output, /*replace=*/true)) return NotDone(input, outputs);
  // The stream is written into an output that takes its name only once the whole stream is
  // there (see output_set.h).
  const std::size_t first = outputs.Add(output, OutputBuffer::kRun);
  if (first == OutputSet::kNone) return NotDone(input, outputs);
  SetWriter sink(outputs, output, first);
  ProgrammeExtraction writer(sink, options_.join, options_.keep);
  in_.Scan(writer, /*convert=*/true, input, [&outputs] { return outputs.Failed(); });
  const FileReport& report = in_.Report();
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

  Say(input, FileSummary(report, output, names, options_.keep));
  for (const std::string& warning : FileWarnings(report)) Say(input, warning);
  return Written(input, outputs, options_.join, {report});
}

ExtractOutcome Extractor::ToStandardOutput(const std::string& input) {
  OutputSet outputs(place_, OutputSet::Wording::kFile, {input}, /*force=*/false);
  const std::size_t only = outputs.AddStandardOutput(OutputBuffer::kRun);
  if (only == OutputSet::kNone) return NotDone(input, outputs);
  // Standard output takes the programmes back to back: there is no name to number.
  SetWriter sink(outputs, "standard output", only);
  ProgrammeExtraction writer(sink, /*join=*/true, options_.keep);
  in_.Scan(writer, /*convert=*/true, input, [&outputs] { return outputs.Failed(); });
  const FileReport& report = in_.Report();
  const bool written = outputs.Finish();
  const std::string cut = report.facts.frames > 0 ? "; the stream written is cut short" : "";
  if (!report.readable) {
    return NotDone(input, report.readError + (cut.empty() ? "; nothing written" : cut));
  }
  if (!written) return NotDone(input, outputs);
  if (!report.Found()) return NotDone(input, NothingFound(report));
  Say(input, FileSummary(report, "standard output", {"standard output"}, options_.keep));
  for (const std::string& warning : FileWarnings(report)) Say(input, warning);
  return Written(input, outputs, /*joined=*/true, {report});
}

ExtractOutcome Extractor::Argument(const std::string& path) {
  SheetInput sheet;
  std::string error;
  switch (in_.OpenArgument(path, sheet, error)) {
    case Opened::kUnreadable:
      return NotDone(path, in_.Report().readError + "; nothing written");
    case Opened::kRefusedSheet:
      return NotDone(path, error + (error.ends_with("nothing read") ? "" : "; nothing written"));
    case Opened::kSheet:
      return Tracks(sheet, /*firstOpen=*/false, JoinedName(sheet.path));
    case Opened::kFile:
      break;
  }
  if (options_.output == "-") return ToStandardOutput(path);
  if (const cue::CueSheet* own = in_.OwnCueSheet()) {
    SheetInput ownSheet;
    ownSheet.path = path;
    const std::size_t slash = LastSeparator(path);
    ownSheet.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    ownSheet.sheet = *own;
    ownSheet.images.push_back({0, 0, path, SheetName::kAsWritten});
    return Tracks(ownSheet, /*firstOpen=*/true, path + ".dts");
  }
  return File(path, options_.output.value_or(path + ".dts"));
}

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

ExtractReports::ExtractReports(RunPrinter& printer, bool json)
    : printer_(printer), json_(json), status_(kExitOk) {
  if (json_) {
    document_.BeginObject();
    document_.Key("files");
    document_.BeginArray();
  }
}

void ExtractReports::Take(const ExtractOutcome& outcome) {
  status_ = WorseStatus(status_, StatusOf(outcome));
  if (json_) {
    WriteExtractJson(document_, outcome);
    printer_.Json(document_.Take());
  }
}

int ExtractReports::End() {
  if (json_) {
    document_.EndArray();
    document_.Key("status");
    document_.Number(static_cast<std::uint64_t>(status_));
    document_.EndObject();
    printer_.Json(document_.Take());
  }
  return status_;
}

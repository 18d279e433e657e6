#include "page_runs.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "album.h"
#include "album_line.h"
#include "error_text.h"
#include "examine.h"
#include "exit_status.h"
#include "extract_report.h"
#include "extraction.h"
#include "json_writer.h"
#include "path_names.h"
#include "report.h"
#include "sheet_input.h"
#include "survey.h"
#include "track_survey.h"

namespace {

// What dtscd says on standard error of `subject`.
std::string Diagnosis(const std::string& subject, const std::string& message) {
  return "dtscd: " + subject + ": " + message + "\n";
}

// The samples of each programme of a CD-ready file: its tracks on a disc.
std::vector<std::uint64_t> Tracks(const FileReport& report) {
  std::vector<std::uint64_t> tracks;
  tracks.reserve(report.facts.programmes.size());
  for (const Programme& p : report.facts.programmes) tracks.push_back(p.samples);
  return tracks;
}

// What a picked file turned out to be, once opened (as programs/dtscd/input.h says it).
enum class Opened { kUnreadable, kFile, kSheet, kRefusedSheet };

// One input of a run at a time: the examiner and the source serve every file, so that their
// buffers are made once. As programs/dtscd's Input, over the picked files.
class PickedInput {
 public:
  explicit PickedInput(PickedFiles& files) : files_(files) {}

  // Opens the picked file at `path` once, whatever it is: a sheet (named .cue or .toc, starting
  // as one) read whole into `sheet`, or refused with the reason in `error`; anything else
  // examined from its first bytes.
  Opened OpenArgument(const std::string& path, SheetInput& sheet, std::string& error) {
    if (!OpenFile(path, {})) return Opened::kUnreadable;
    if (HasSheetSuffix(path)) {
      const std::size_t head = source_.Lookahead(source_.BufferSize());
      const std::uint8_t* bytes = source_.Peek(head);
      if (!source_.Failed() && bytes != nullptr &&
          StartsAsSheet(std::string_view(reinterpret_cast<const char*>(bytes), head), path)) {
        return ReadSheet(path, sheet, error);
      }
    }
    opened_ = true;
    return examiner_.Open(source_, path) ? Opened::kFile : Opened::kUnreadable;
  }
  // Starts examining the picked file at `path` `as` told; false when it cannot (Report() says
  // why).
  bool Open(const std::string& path, const ExamineAs& as = {}) {
    if (!OpenFile(path, as)) return false;
    opened_ = true;
    return examiner_.Open(source_, path, as);
  }
  const cue::CueSheet* OwnCueSheet() const { return examiner_.OwnCueSheet(); }
  template <typename S>
  void Scan(
      S& survey, bool convert, const std::function<bool()>& stop = [] { return false; }) {
    examiner_.Scan(survey, convert, [this, &stop] { return files_.Cancelled() || stop(); });
  }
  const FileReport& Report() const { return opened_ ? examiner_.Report() : refused_; }

 private:
  bool OpenFile(const std::string& path, const ExamineAs& as) {
    opened_ = false;
    const std::size_t file = files_.Find(path);
    if (file == files_.Count()) {
      refused_ = UnreadableReport(path, "cannot open it: " + ErrorText(ENOENT), as);
      return false;
    }
    source_.Open(files_, file);
    return true;
  }
  Opened ReadSheet(const std::string& path, SheetInput& sheet, std::string& error) {
    // One byte past the most a sheet holds tells one that is too long.
    std::string bytes(kMaxSheetBytes + 1, '\0');
    const std::size_t n = source_.Read(bytes.data(), bytes.size());
    bytes.resize(n);
    if (source_.Failed()) {
      refused_ = UnreadableReport(path, "reading it failed: " + ErrorText(source_.Error()));
      return Opened::kUnreadable;
    }
    const auto isThere = [this](const std::string& name) {
      return files_.Find(name) < files_.Count();
    };
    return ReadSheetBytes(bytes, path, isThere, sheet, error) ? Opened::kSheet
                                                              : Opened::kRefusedSheet;
  }

  PickedFiles& files_;
  PickedSource source_;
  Examiner examiner_;
  FileReport refused_;  // of a file that could not even be opened
  bool opened_ = false;
};

// A file's status: 0 when it answers the question of its kind yes, 3 when nothing but frames
// that do not come out whole stands in the way, 1 otherwise (as dtscd check's).
int StatusOf(const FileReport& report) {
  if (report.CdReady()) return kExitOk;
  return report.OnlyLacksFrames() ? kExitIncomplete : kExitFailure;
}

// The reports of the picked file at `path`, as dtscd check makes them: one, its tracks those of
// the sheet it holds of itself where it holds one; or, for a sheet, one for each of its images,
// or that of the sheet refused.
std::vector<FileReport> Examine(const std::string& path, PickedInput& input) {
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
        input.Scan(survey, /*convert=*/false);
      } else {
        Survey survey;
        input.Scan(survey, /*convert=*/false);
      }
      reports.push_back(input.Report());
      break;
    case Opened::kRefusedSheet:
      reports.push_back(RefusedSheet(path, error));
      break;
    case Opened::kSheet:
      for (const SheetImage& image : sheet.images) {
        TrackSurvey survey(sheet.sheet, image.file);
        if (input.Open(image.path, ImageAs(sheet, image))) input.Scan(survey, /*convert=*/false);
        reports.push_back(input.Report());
      }
      break;
  }
  return reports;
}

// Whether `text` needs quoting for a POSIX shell.
bool NeedsQuotes(std::string_view text) {
  if (text.empty()) return true;
  return !std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '/' || c == '+' || c == ',' || c == ':' || c == '@' ||
           c == '%';
  });
}

std::string Quoted(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<std::size_t> RunOrder(PickedFiles& files) {
  std::vector<std::size_t> order(files.Count());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&files](std::size_t a, std::size_t b) { return files.Path(a) < files.Path(b); });
  std::vector<bool> image(files.Count(), false);
  PickedInput input(files);
  for (const std::size_t file : order) {
    SheetInput sheet;
    std::string error;
    if (!HasSheetSuffix(files.Path(file)) ||
        input.OpenArgument(files.Path(file), sheet, error) != Opened::kSheet) {
      continue;
    }
    for (const SheetImage& i : sheet.images) {
      const std::size_t at = files.Find(i.path);
      if (at < files.Count() && at != file) image[at] = true;
    }
  }
  std::erase_if(order, [&image](std::size_t file) { return image[file]; });
  return order;
}

int CheckPicked(PickedFiles& files, std::span<const std::size_t> order, RunPrinter& printer) {
  // As dtscd check: each report printed as soon as its file is done, the album's figures kept
  // for the last line; the document one object, its files in an array and the album's figures
  // beside them.
  PickedInput input(files);
  JsonWriter json;
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  std::size_t reports = 0;
  Album album;
  int status = kExitOk;
  for (const std::size_t file : order) {
    const std::vector<FileReport> examined = Examine(files.Path(file), input);
    if (files.Cancelled()) return -1;
    for (const FileReport& report : examined) {
      if (!report.readable) printer.Message(Diagnosis(report.path, report.readError));
      if (report.CdReady()) {
        album.AddTracks(Tracks(report));
      } else {
        album.AddOther();
      }
      status = WorseStatus(status, StatusOf(report));
      WriteReportJson(json, report);
      printer.Json(json.Take());
      if (++reports > 1) printer.Text("\n");
      printer.Text(ReportText(report));
    }
  }
  json.EndArray();
  json.Key("album");
  WriteAlbumJson(json, album);
  json.EndObject();
  printer.Json(json.Take());
  if (reports > 1) {
    printer.Text("\n");
    printer.Text(AlbumLine(album));
  }
  return status;
}

namespace {

// One run of extract: its input, the names its outputs took, and its messages. Each input as
// programs/dtscd's extract.cpp and extract_sheet.cpp take one, through PageOutputs in place of
// the output set.
class Extraction {
 public:
  Extraction(PickedFiles& files, OutputSink& sink, RunPrinter& printer, bool join)
      : files_(files), sink_(sink), printer_(printer), input_(files), join_(join) {}

  // dtscd extract of the picked file at `path`: a file, a sheet's tracks, or the tracks of a
  // file that holds its own sheet.
  ExtractOutcome Argument(const std::string& path);

 private:
  void Say(const std::string& subject, const std::string& message) {
    printer_.Message(Diagnosis(subject, message));
  }
  // Nothing written for `input`, for the reason `why` (said, unless `said` already).
  ExtractOutcome NotDone(const std::string& input, const std::string& why, bool said = false) {
    if (!said) Say(input, why);
    ExtractOutcome outcome;
    outcome.input = input;
    outcome.error = why;
    return outcome;
  }
  // The outputs' failure, said; nothing written.
  ExtractOutcome NotDone(const std::string& input, const PageOutputs& outputs) {
    const auto [subject, message] = outputs.Why();
    Say(subject, message);
    return NotDone(input, "an output could not be written (standard error says why)", true);
  }
  // Written: each output with its frames and bytes, whether it is whole, and whether the input
  // lacked frames.
  static ExtractOutcome Written(const std::string& input, const PageOutputs& outputs, bool joined,
                                std::vector<FileReport> reports);
  // Whether a file stands under `name` in the folder: a picked one, or an output of this run.
  bool Taken(const std::string& name) const {
    return files_.Find(name) < files_.Count() ||
           std::find(named_.begin(), named_.end(), name) != named_.end();
  }
  PageOutputs::Taken TakenNames() const {
    return [this](const std::string& name) { return Taken(name); };
  }
  // The file, open in the input, to `output`.
  ExtractOutcome File(const std::string& path, const std::string& output);
  // The tracks of `sheet`, its first image open in the input already when `firstOpen`.
  ExtractOutcome Tracks(const SheetInput& sheet, bool firstOpen, const std::string& joinedName);
  // Scans every image of the sheet into `outputs`. False (said, `why` set) when one cannot be
  // read or an output cannot be written.
  bool WriteImages(const SheetInput& sheet, bool firstOpen, PageOutputs& outputs,
                   std::vector<FileReport>& reports, std::string& why);

  PickedFiles& files_;
  OutputSink& sink_;
  RunPrinter& printer_;
  PickedInput input_;
  const bool join_;
  std::vector<std::string> named_;
};

ExtractOutcome Extraction::Written(const std::string& input, const PageOutputs& outputs,
                                   bool joined, std::vector<FileReport> reports) {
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

ExtractOutcome Extraction::Argument(const std::string& path) {
  SheetInput sheet;
  std::string error;
  switch (input_.OpenArgument(path, sheet, error)) {
    case Opened::kUnreadable:
      return NotDone(path, input_.Report().readError + "; nothing written");
    case Opened::kRefusedSheet:
      return NotDone(path, error + (error.ends_with("nothing read") ? "" : "; nothing written"));
    case Opened::kSheet:
      return Tracks(sheet, /*firstOpen=*/false, JoinedName(sheet.path));
    case Opened::kFile:
      break;
  }
  if (const cue::CueSheet* own = input_.OwnCueSheet()) {
    SheetInput ownSheet;
    ownSheet.path = path;
    const std::size_t slash = LastSeparator(path);
    ownSheet.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    ownSheet.sheet = *own;
    ownSheet.images.push_back({0, 0, path, SheetName::kAsWritten});
    return Tracks(ownSheet, /*firstOpen=*/true, path + ".dts");
  }
  return File(path, path + ".dts");
}

ExtractOutcome Extraction::File(const std::string& path, const std::string& output) {
  PageOutputs outputs(sink_, PageOutputs::Wording::kFile, {path}, TakenNames(), output);
  if (!outputs.MayName(output, /*replace=*/true) || !outputs.Add(output)) {
    return NotDone(path, outputs);
  }
  ProgrammeExtraction extraction(outputs, join_);
  input_.Scan(extraction, /*convert=*/true, [&outputs] { return outputs.Failed(); });
  const FileReport& report = input_.Report();
  if (outputs.Failed()) return NotDone(path, outputs);
  if (!report.readable) return NotDone(path, report.readError + "; nothing written");
  if (!outputs.Flush()) return NotDone(path, outputs);
  if (!report.Found()) return NotDone(path, "no DTS stream found; nothing written");
  // One output per programme, OUT.01, OUT.02, ...; all are named, or none.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    if (outputs.Size() > 1) outputs.Rename(i, NumberedName(output, i + 1));
    names.push_back(outputs.Name(i));
  }
  if (!outputs.Finish()) return NotDone(path, outputs);
  named_.insert(named_.end(), names.begin(), names.end());
  Say(path, FileSummary(report, output, names));
  for (const std::string& warning : FileWarnings(report)) Say(path, warning);
  return Written(path, outputs, join_, {report});
}

bool Extraction::WriteImages(const SheetInput& sheet, bool firstOpen, PageOutputs& outputs,
                             std::vector<FileReport>& reports, std::string& why) {
  for (const SheetImage& image : sheet.images) {
    TrackExtraction extraction(sheet.sheet, image.file, outputs, sheet.folder, join_);
    const bool open = firstOpen && &image == &sheet.images.front();
    if (open || input_.Open(image.path, ImageAs(sheet, image))) {
      input_.Scan(extraction, /*convert=*/true, [&outputs] { return outputs.Failed(); });
    }
    FileReport report = input_.Report();
    if (outputs.Failed()) {
      const auto [subject, message] = outputs.Why();
      Say(subject, message);
      why = "an output could not be written (standard error says why)";
      return false;
    }
    if (!report.readable) {
      why = report.readError + "; nothing written";
      Say(report.path, why);
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

ExtractOutcome Extraction::Tracks(const SheetInput& sheet, bool firstOpen,
                                  const std::string& joinedName) {
  const std::string& path = sheet.path;
  std::vector<std::string> inputs = {sheet.path};
  for (const SheetImage& image : sheet.images) inputs.push_back(image.path);
  PageOutputs outputs(sink_, PageOutputs::Wording::kSheet, inputs, TakenNames());
  if (join_ && !outputs.Add(joinedName)) return NotDone(path, outputs);
  std::vector<FileReport> reports;
  std::string why;
  if (!WriteImages(sheet, firstOpen, outputs, reports, why)) return NotDone(path, why, true);
  if (outputs.Size() == 0 || outputs.Bytes(0) == 0) {
    return NotDone(path, "no DTS stream found in any track; nothing written");
  }
  if (!outputs.Finish()) return NotDone(path, outputs);
  for (std::size_t i = 0; i < outputs.Size(); ++i) named_.push_back(outputs.Name(i));
  ExtractOutcome outcome = Written(path, outputs, join_, reports);
  Say(path, SheetSummary(outcome.outputs, outcome.reports, join_));
  for (const FileReport& r : outcome.reports) {
    for (const std::string& warning : SheetWarnings(r)) Say(r.path, warning);
  }
  return outcome;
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

int ExtractPicked(PickedFiles& files, std::span<const std::size_t> order, bool join,
                  OutputSink& sink, RunPrinter& printer) {
  Extraction extraction(files, sink, printer, join);
  // The document of extract --json: each input's outcome, and the status.
  JsonWriter json;
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  int status = kExitOk;
  for (const std::size_t file : order) {
    const ExtractOutcome outcome = extraction.Argument(files.Path(file));
    if (files.Cancelled()) return -1;
    status = WorseStatus(status, StatusOf(outcome));
    WriteExtractJson(json, outcome);
    printer.Json(json.Take());
  }
  json.EndArray();
  json.Key("status");
  json.Number(static_cast<std::uint64_t>(status));
  json.EndObject();
  printer.Json(json.Take());
  return status;
}

std::string CommandLine(const PickedFiles& files, std::string_view verb,
                        std::span<const std::size_t> order) {
  std::string line = "dtscd ";
  line.append(verb);
  for (const std::size_t file : order) line.append(" ").append(Quoted(files.Path(file)));
  return line;
}

#include "page_runs.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "album.h"
#include "album_line.h"
#include "error_text.h"
#include "examine.h"
#include "extract_report.h"
#include "extraction.h"
#include "json_writer.h"
#include "report.h"
#include "sheet_input.h"
#include "sheet_text.h"
#include "survey.h"
#include "track_survey.h"

namespace {

// As dtscd reads a sheet: a few KiB; one of a disc of 99 tracks with every CD-TEXT field, some
// 30 KiB.
constexpr std::size_t kMaxSheetBytes = 1024 * 1024;

// What dtscd says on standard error of `subject`.
std::string Diagnosis(const std::string& subject, const std::string& message) {
  return "dtscd: " + subject + ": " + message + "\n";
}

enum class SheetRead { kNotASheet, kSheet, kRefused };

// The sheet that the picked `file` is, as dtscd reads one: a file named .cue that holds a sheet's
// text, its images looked for among the picked files.
SheetRead ReadPickedSheet(PickedFiles& files, std::size_t file, SheetInput& sheet,
                          std::string& error) {
  const std::string& path = files.Path(file);
  if (!cue::HasCueSuffix(path)) return SheetRead::kNotASheet;
  std::string text(kMaxSheetBytes + 1, '\0');
  std::size_t n = 0;
  int readError = 0;
  while (n < text.size()) {
    const std::int64_t got = files.ReadAt(file, n, reinterpret_cast<std::uint8_t*>(text.data()) + n,
                                          text.size() - n, readError);
    if (got < 0) return SheetRead::kNotASheet;
    if (got == 0) break;
    n += static_cast<std::size_t>(got);
  }
  text.resize(n);
  text = cue::DecodeSheetText(text).text;
  if (n > kMaxSheetBytes || !cue::LooksLikeCueSheet(text)) return SheetRead::kNotASheet;
  const auto isThere = [&files](const std::string& name) {
    return files.Find(name) < files.Count();
  };
  return ReadSheet(text, path, isThere, sheet, error) ? SheetRead::kSheet : SheetRead::kRefused;
}

// The samples of each programme of a CD-ready file: its tracks on a disc.
std::vector<std::uint64_t> Tracks(const FileReport& report) {
  std::vector<std::uint64_t> tracks;
  tracks.reserve(report.facts.programmes.size());
  for (const Programme& p : report.facts.programmes) tracks.push_back(p.samples);
  return tracks;
}

// One input of a run at a time: the examiner and the source serve every file, so that their
// buffers are made once.
class PickedInput {
 public:
  explicit PickedInput(PickedFiles& files) : files_(files) {}

  // Starts examining the picked file at `path`; false when it cannot (Report() says why).
  bool Open(const std::string& path, const ExamineAs& as = {}) {
    const std::size_t file = files_.Find(path);
    opened_ = file < files_.Count();
    if (!opened_) {
      refused_ = UnreadableReport(path, "cannot open it: " + ErrorText(ENOENT), as);
      return false;
    }
    source_.Open(files_, file);
    return examiner_.Open(source_, path, as);
  }
  template <typename S>
  void Scan(
      S& survey, bool convert, const std::function<bool()>& stop = [] { return false; }) {
    examiner_.Scan(survey, convert, [this, &stop] { return files_.Cancelled() || stop(); });
  }
  const FileReport& Report() const { return opened_ ? examiner_.Report() : refused_; }

 private:
  PickedFiles& files_;
  PickedSource source_;
  Examiner examiner_;
  FileReport refused_;
  bool opened_ = false;
};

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
  for (const std::size_t file : order) {
    SheetInput sheet;
    std::string error;
    if (ReadPickedSheet(files, file, sheet, error) != SheetRead::kSheet) continue;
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
  // for the last line.
  PickedInput input(files);
  JsonWriter json;
  json.BeginArray();
  std::size_t reports = 0;
  Album album;
  int status = 0;
  const auto take = [&](const FileReport& report) {
    if (files.Cancelled()) return;
    if (!report.readable) printer.Message(Diagnosis(report.path, report.readError));
    if (report.CdReady()) {
      album.AddTracks(Tracks(report));
    } else {
      album.AddOther();
      status = 1;
    }
    WriteReportJson(json, report);
    printer.Json(json.Take());
    if (++reports > 1) printer.Text("\n");
    printer.Text(ReportText(report));
  };
  for (const std::size_t file : order) {
    if (files.Cancelled()) return -1;
    const std::string& path = files.Path(file);
    SheetInput sheet;
    std::string error;
    switch (ReadPickedSheet(files, file, sheet, error)) {
      case SheetRead::kRefused:
        take(RefusedSheet(path, error));
        continue;
      case SheetRead::kSheet:
        for (const SheetImage& image : sheet.images) {
          TrackSurvey survey(sheet.sheet, image.file);
          if (input.Open(image.path, ImageAs(sheet, image))) input.Scan(survey, false);
          take(input.Report());
        }
        continue;
      case SheetRead::kNotASheet:
        break;
    }
    Survey survey;
    if (input.Open(path)) input.Scan(survey, false);
    take(input.Report());
  }
  if (files.Cancelled()) return -1;
  json.EndArray();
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
  Extraction(PickedFiles& files, OutputSink& sink, RunPrinter& printer)
      : files_(files), sink_(sink), printer_(printer), input_(files) {}

  // dtscd extract of one file (not a sheet) to `output`: true when its stream was written.
  bool File(const std::string& path, const std::string& output, bool join);
  // dtscd extract of the sheet `sheet` at `path`.
  bool Sheet(const std::string& path, const SheetInput& sheet, bool join);

 private:
  void Say(const std::string& subject, const std::string& message) {
    printer_.Message(Diagnosis(subject, message));
  }
  bool SayWhy(const PageOutputs& outputs) {
    const auto [subject, message] = outputs.Why();
    Say(subject, message);
    return false;
  }
  // Whether a file stands under `name` in the folder: a picked one, or an output of this run.
  bool Taken(const std::string& name) const {
    return files_.Find(name) < files_.Count() ||
           std::find(named_.begin(), named_.end(), name) != named_.end();
  }
  PageOutputs::Taken TakenNames() const {
    return [this](const std::string& name) { return Taken(name); };
  }
  // Scans every image of the sheet into `outputs`. False (said) when one cannot be read or an
  // output cannot be written.
  bool WriteImages(const SheetInput& sheet, PageOutputs& outputs, bool join,
                   std::vector<FileReport>& reports);

  PickedFiles& files_;
  OutputSink& sink_;
  RunPrinter& printer_;
  PickedInput input_;
  std::vector<std::string> named_;
};

bool Extraction::File(const std::string& path, const std::string& output, bool join) {
  if (!input_.Open(path)) {
    Say(path, input_.Report().readError + "; nothing written");
    return false;
  }
  PageOutputs outputs(sink_, PageOutputs::Wording::kFile, {path}, TakenNames(), output);
  if (!outputs.MayName(output, /*replace=*/true) || !outputs.Add(output)) return SayWhy(outputs);
  ProgrammeExtraction extraction(outputs, join);
  input_.Scan(extraction, /*convert=*/true, [&outputs] { return outputs.Failed(); });
  if (files_.Cancelled()) return false;
  const FileReport& report = input_.Report();
  if (outputs.Failed()) return SayWhy(outputs);
  if (!report.readable) {
    Say(path, report.readError + "; nothing written");
    return false;
  }
  if (!outputs.Flush()) return SayWhy(outputs);
  if (!report.Found()) {
    Say(path, "no DTS stream found; nothing written");
    return false;
  }
  // One output per programme, OUT.01, OUT.02, ...; all are named, or none.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    if (outputs.Size() > 1) outputs.Rename(i, NumberedName(output, i + 1));
    names.push_back(outputs.Name(i));
  }
  if (!outputs.Finish()) return SayWhy(outputs);
  named_.insert(named_.end(), names.begin(), names.end());
  Say(path, FileSummary(report, output, names));
  for (const std::string& warning : FileWarnings(report)) Say(path, warning);
  return true;
}

bool Extraction::WriteImages(const SheetInput& sheet, PageOutputs& outputs, bool join,
                             std::vector<FileReport>& reports) {
  for (const SheetImage& image : sheet.images) {
    TrackExtraction extraction(sheet.sheet, image.file, outputs, sheet.folder, join);
    if (input_.Open(image.path, ImageAs(sheet, image))) {
      input_.Scan(extraction, /*convert=*/true, [&outputs] { return outputs.Failed(); });
    }
    if (files_.Cancelled()) return false;
    FileReport report = input_.Report();
    if (outputs.Failed()) return SayWhy(outputs);
    if (!report.readable) {
      Say(report.path, report.readError + "; nothing written");
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

bool Extraction::Sheet(const std::string& path, const SheetInput& sheet, bool join) {
  std::vector<std::string> inputs = {sheet.path};
  for (const SheetImage& image : sheet.images) inputs.push_back(image.path);
  PageOutputs outputs(sink_, PageOutputs::Wording::kSheet, inputs, TakenNames());
  if (join && !outputs.Add(JoinedName(path))) return SayWhy(outputs);
  std::vector<FileReport> reports;
  if (!WriteImages(sheet, outputs, join, reports)) return false;
  if (outputs.Size() == 0 || outputs.Bytes(0) == 0) {
    Say(path, "no DTS stream found in any track; nothing written");
    return false;
  }
  if (!outputs.Finish()) return SayWhy(outputs);
  std::vector<WrittenOutput> written;
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    written.push_back({outputs.Name(i), outputs.Frames(i)});
    named_.push_back(outputs.Name(i));
  }
  Say(path, SheetSummary(written, reports, join));
  for (const FileReport& r : reports) {
    for (const std::string& warning : SheetWarnings(r)) Say(r.path, warning);
  }
  return true;
}

}  // namespace

int ExtractPicked(PickedFiles& files, std::span<const std::size_t> order, bool join,
                  OutputSink& sink, RunPrinter& printer) {
  Extraction extraction(files, sink, printer);
  int status = 0;
  for (const std::size_t file : order) {
    if (files.Cancelled()) return -1;
    const std::string& path = files.Path(file);
    SheetInput sheet;
    std::string error;
    bool done = false;
    switch (ReadPickedSheet(files, file, sheet, error)) {
      case SheetRead::kRefused:
        printer.Message(
            Diagnosis(path, error + (error.ends_with("nothing read") ? "" : "; nothing written")));
        break;
      case SheetRead::kSheet:
        done = extraction.Sheet(path, sheet, join);
        break;
      case SheetRead::kNotASheet:
        done = extraction.File(path, path + ".dts", join);
        break;
    }
    if (!done) status = 1;
  }
  return files.Cancelled() ? -1 : status;
}

std::string CommandLine(const PickedFiles& files, std::string_view verb,
                        std::span<const std::size_t> order) {
  std::string line = "dtscd ";
  line.append(verb);
  for (const std::size_t file : order) line.append(" ").append(Quoted(files.Path(file)));
  return line;
}

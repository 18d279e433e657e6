#include "page_runs.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "album.h"
#include "album_line.h"
#include "error_text.h"
#include "examine.h"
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
  text = cue::SheetText(text);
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
  void Scan(S& survey, bool convert) {
    examiner_.Scan(survey, convert, [this] { return files_.Cancelled(); });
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

std::string CommandLine(const PickedFiles& files, std::string_view verb,
                        std::span<const std::size_t> order) {
  std::string line = "dtscd ";
  line.append(verb);
  for (const std::size_t file : order) line.append(" ").append(Quoted(files.Path(file)));
  return line;
}

#include "input.h"

#include <algorithm>

#include "platform.h"
#include "sheet_text.h"

namespace {

// A sheet is a few KiB; one of a disc of 99 tracks with every CD-TEXT field, some 30 KiB.
constexpr std::size_t kMaxSheetBytes = 1024 * 1024;

}  // namespace

bool Input::Open(const std::string& path, const ExamineAs& as) {
  opened_ = false;
  size_ = 0;
  if (path == "-") {
    const platform::RawFile in = platform::DuplicateStandardInput();
    if (in == -1) {
      refused_ = UnreadableReport(
          path, "cannot open it: " + platform::ErrorText(platform::LastError()), as);
      return false;
    }
    file_.Adopt(in, File::Mode::kRead);
  } else if (!file_.Open(path, File::Mode::kRead)) {
    refused_ = UnreadableReport(path, "cannot open it: " + platform::ErrorText(file_.Error()), as);
    return false;
  }
  opened_ = true;
  size_ = platform::PlainFileSize(file_.Raw());
  if (examiner_.Open(file_, path, as)) return true;
  file_.Close();
  return false;
}

void Input::Scan(Survey& survey, bool convert, const std::function<bool()>& stop) {
  examiner_.Scan(survey, convert, stop);
  file_.Close();
}

void Input::Scan(TrackSurvey& survey, bool convert, const std::function<bool()>& stop) {
  examiner_.Scan(survey, convert, stop);
  file_.Close();
}

SheetRead ReadSheetFile(const std::string& path, SheetInput& input, std::string& error) {
  File file(64 * 1024);
  if (!cue::HasCueSuffix(path) || !file.Open(path, File::Mode::kRead)) {
    return SheetRead::kNotASheet;
  }
  std::string text(kMaxSheetBytes + 1, '\0');
  const std::size_t n = file.Read(text.data(), text.size());
  const bool failed = file.Failed();
  file.Close();
  text.resize(n);
  text = cue::DecodeSheetText(text).text;
  if (failed || n > kMaxSheetBytes || !cue::LooksLikeCueSheet(text)) return SheetRead::kNotASheet;
  const auto isThere = [](const std::string& name) {
    return platform::KindOfPath(name) != platform::PathKind::kMissing;
  };
  if (!ReadSheet(text, path, isThere, input, error)) return SheetRead::kRefused;
  // An image found under the bytes that a sheet in a code page holds is named as the system
  // spells it from here on (on Windows, in UTF-8 through the ANSI code page).
  for (SheetImage& image : input.images) image.path = platform::NameInUtf8(image.path);
  return SheetRead::kSheet;
}

std::string Input::ProgressText(const std::string& name) const {
  // The line must fit a terminal's width: a long name keeps its end, cut where a UTF-8
  // character starts; control characters, which would move the cursor, are shown as '?'.
  constexpr std::size_t kLongestName = 48;
  std::size_t from = 0;
  if (name.size() > kLongestName) {
    from = name.size() - kLongestName;
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  }
  std::string shown = from > 0 ? "..." : "";
  for (std::size_t i = from; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    shown += c < 0x20 || c == 0x7F ? '?' : name[i];
  }
  const std::uint64_t read = BytesRead();
  if (size_ > 0) {
    return "dtscd: " + shown + ": " +
           std::to_string(std::min<std::uint64_t>(read, size_) * 100 / size_) + "%";
  }
  return "dtscd: " + shown + ": " + std::to_string(read >> 20) + " MiB read";
}

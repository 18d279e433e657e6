#include "input.h"

#include "platform.h"
#include "sheet_text.h"

namespace {

// A sheet is a few KiB; one of a disc of 99 tracks with every CD-TEXT field, some 30 KiB.
constexpr std::size_t kMaxSheetBytes = 1024 * 1024;

}  // namespace

bool Input::Open(const std::string& path, const ExamineAs& as) {
  opened_ = false;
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
  return ReadSheet(text, path, isThere, input, error) ? SheetRead::kSheet : SheetRead::kRefused;
}

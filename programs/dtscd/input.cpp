#include "input.h"

#include <algorithm>

#include "platform.h"
#include "wavpack_reader.h"

bool Input::OpenFile(const std::string& path, const ExamineAs& as) {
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
  size_ = platform::PlainFileSize(file_.Raw());
  return true;
}

bool Input::Open(const std::string& path, const ExamineAs& as) {
  if (!OpenFile(path, as)) return false;
  opened_ = true;
  ExamineAs told = as;
  told.wavpackSheetTag = AsOpened(path).wavpackSheetTag;
  if (examiner_.Open(file_, path, told)) return true;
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

Opened Input::OpenArgument(const std::string& path, SheetInput& sheet, std::string& error) {
  if (!OpenFile(path, {})) return Opened::kUnreadable;
  if (HasSheetSuffix(path)) {
    // The first bytes tell a sheet; they stay buffered for the examination of anything else.
    const std::size_t head = file_.Lookahead(file_.BufferSize());
    const std::uint8_t* bytes = file_.Peek(head);
    if (!file_.Failed() && bytes != nullptr &&
        StartsAsSheet(std::string_view(reinterpret_cast<const char*>(bytes), head), path)) {
      return ReadSheet(path, sheet, error);
    }
  }
  opened_ = true;
  if (examiner_.Open(file_, path, AsOpened(path))) return Opened::kFile;
  file_.Close();
  return Opened::kUnreadable;
}

ExamineAs Input::AsOpened(const std::string& path) {
  ExamineAs as;
  if (path == "-" || platform::KindOfPath(path) != platform::PathKind::kFile) return as;
  const std::size_t head = file_.Lookahead(4);
  const std::uint8_t* bytes = file_.Peek(head);
  if (bytes != nullptr &&
      WavpackReader::StartsAsWavpack(std::span<const std::uint8_t>(bytes, head))) {
    as.wavpackSheetTag = WavpackReader::CueSheetTagOf(path);
  }
  return as;
}

Opened Input::ReadSheet(const std::string& path, SheetInput& sheet, std::string& error) {
  // One byte past the most a sheet holds tells one that is too long.
  std::string bytes(kMaxSheetBytes + 1, '\0');
  std::size_t n = 0;
  while (n < bytes.size()) {
    const std::size_t got = file_.Read(bytes.data() + n, bytes.size() - n);
    n += got;
    if (got == 0 || file_.Failed()) break;
  }
  bytes.resize(n);
  const bool failed = file_.Failed();
  const int why = file_.Error();
  file_.Close();
  if (failed) {
    refused_ = UnreadableReport(path, "reading it failed: " + platform::ErrorText(why));
    return Opened::kUnreadable;
  }
  const auto isThere = [](const std::string& name) {
    return platform::KindOfPath(name) != platform::PathKind::kMissing;
  };
  if (!ReadSheetBytes(bytes, path, isThere, sheet, error)) return Opened::kRefusedSheet;
  // An image found under the bytes that a sheet in a code page holds is named as the system
  // spells it from here on (on Windows, in UTF-8 through the ANSI code page).
  for (SheetImage& image : sheet.images) image.path = platform::NameInUtf8(image.path);
  return Opened::kSheet;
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

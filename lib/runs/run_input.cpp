#include "run_input.h"

#include <string_view>

#include "error_text.h"

bool RunInput::OpenSource(const std::string& path, const ExamineAs& as) {
  opened_ = false;
  int error = 0;
  source_ = opener_.Open(path, error);
  if (source_ == nullptr) {
    refused_ = UnreadableReport(path, "cannot open it: " + ErrorText(error), as);
    return false;
  }
  return true;
}

bool RunInput::Open(const std::string& path, const ExamineAs& as) {
  if (!OpenSource(path, as)) return false;
  opened_ = true;
  ExamineAs told = as;
  told.wavpackSheetTag = AsOpened(path).wavpackSheetTag;
  if (examiner_.Open(*source_, path, told)) return true;
  opener_.Close();
  return false;
}

std::function<bool()> RunInput::StopOf(const std::string& name, const std::function<bool()>& stop) {
  return [this, &name, &stop] { return !opener_.Progress(name) || (stop && stop()); };
}

void RunInput::Scan(Survey& survey, bool convert, const std::string& name,
                    const std::function<bool()>& stop) {
  examiner_.Scan(survey, convert, StopOf(name, stop));
  opener_.Close();
  opener_.Scanned();
}

void RunInput::Scan(TrackSurvey& survey, bool convert, const std::string& name,
                    const std::function<bool()>& stop) {
  examiner_.Scan(survey, convert, StopOf(name, stop));
  opener_.Close();
  opener_.Scanned();
}

Opened RunInput::OpenArgument(const std::string& path, SheetInput& sheet, std::string& error) {
  if (!OpenSource(path, {})) return Opened::kUnreadable;
  if (HasSheetSuffix(path)) {
    // The first bytes tell a sheet; they stay buffered for the examination of anything else.
    const std::size_t head = source_->Lookahead(source_->BufferSize());
    const std::uint8_t* bytes = source_->Peek(head);
    if (!source_->Failed() && bytes != nullptr &&
        StartsAsSheet(std::string_view(reinterpret_cast<const char*>(bytes), head), path)) {
      return ReadSheet(path, sheet, error);
    }
  }
  opened_ = true;
  if (examiner_.Open(*source_, path, AsOpened(path))) return Opened::kFile;
  opener_.Close();
  return Opened::kUnreadable;
}

ExamineAs RunInput::AsOpened(const std::string& path) {
  ExamineAs as;
  as.wavpackSheetTag = opener_.WavpackTagAtEnd(path, *source_);
  return as;
}

Opened RunInput::ReadSheet(const std::string& path, SheetInput& sheet, std::string& error) {
  // One byte past the most a sheet holds tells one that is too long.
  std::string bytes(kMaxSheetBytes + 1, '\0');
  std::size_t n = 0;
  while (n < bytes.size()) {
    const std::size_t got = source_->Read(bytes.data() + n, bytes.size() - n);
    n += got;
    if (got == 0 || source_->Failed()) break;
  }
  bytes.resize(n);
  const bool failed = source_->Failed();
  const int why = source_->Error();
  opener_.Close();
  if (failed) {
    refused_ = UnreadableReport(path, "reading it failed: " + ErrorText(why));
    return Opened::kUnreadable;
  }
  const auto isThere = [this](const std::string& name) { return opener_.IsThere(name); };
  if (!ReadSheetBytes(bytes, path, isThere, sheet, error)) return Opened::kRefusedSheet;
  // An image found under the bytes that a sheet in a code page holds is named as the system
  // spells it from here on.
  for (SheetImage& image : sheet.images) image.path = opener_.NameOf(image.path);
  return Opened::kSheet;
}

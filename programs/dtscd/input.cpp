#include "input.h"

#include <algorithm>
#include <span>

#include "platform.h"
#include "wavpack_reader.h"

ByteSource* FileInputs::Open(const std::string& path, int& error) {
  size_ = 0;
  if (path == "-") {
    const platform::RawFile in = platform::DuplicateStandardInput();
    if (in == -1) {
      error = platform::LastError();
      return nullptr;
    }
    file_.Adopt(in, File::Mode::kRead);
  } else if (!file_.Open(path, File::Mode::kRead)) {
    error = file_.Error();
    return nullptr;
  }
  size_ = platform::PlainFileSize(file_.Raw());
  return &file_;
}

bool FileInputs::IsThere(const std::string& name) {
  return platform::KindOfPath(name) != platform::PathKind::kMissing;
}

std::string FileInputs::NameOf(const std::string& name) { return platform::NameInUtf8(name); }

std::string FileInputs::WavpackTagAtEnd(const std::string& path, ByteSource& source) {
  if (path == "-" || platform::KindOfPath(path) != platform::PathKind::kFile) return {};
  const std::size_t head = source.Lookahead(4);
  const std::uint8_t* bytes = source.Peek(head);
  if (bytes == nullptr ||
      !WavpackReader::StartsAsWavpack(std::span<const std::uint8_t>(bytes, head))) {
    return {};
  }
  return WavpackReader::CueSheetTagOf(path);
}

bool FileInputs::Progress(const std::string& name) {
  progress_.Update([&] { return ProgressText(name); });
  return true;
}

std::string FileInputs::ProgressText(const std::string& name) const {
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
  const std::uint64_t read = file_.Position();
  if (size_ > 0) {
    return "dtscd: " + shown + ": " +
           std::to_string(std::min<std::uint64_t>(read, size_) * 100 / size_) + "%";
  }
  return "dtscd: " + shown + ": " + std::to_string(read >> 20) + " MiB read";
}

#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform.h"

namespace {

// The pieces in which a WAVE file's data is scanned. Those that lie in one piece in the file's
// 1 MiB buffer are scanned there; only the one that straddles its end is copied, 1 in 32.
constexpr int kWavePiece = 32 * 1024;

bool StartsAsWave(const std::uint8_t* bytes, std::size_t length) {
  return length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
         std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

}  // namespace

bool InputFile::Open(const std::string& path) {
  error_ = OpenError::kNone;
  headLength_ = 0;
  if (buffer_.data() == nullptr) buffer_ = AlignedBuffer(File::kBufferSize);
  if (!stream_.Open(path, File::Mode::kRead)) {
    error_ = OpenError::kCannotOpen;
    systemError_ = stream_.Error();
    return false;
  }
  headLength_ = stream_.Read(buffer_.data(), buffer_.size());
  if (stream_.Failed()) {
    systemError_ = stream_.Error();
    stream_.Close();
    error_ = OpenError::kCannotRead;
    return false;
  }
  if (!StartsAsWave(buffer_.data(), headLength_)) {
    kind_ = Kind::kStream;
    return true;
  }
  // The WAVE reader reads the file from its start, through the RIFF layer: a second reading,
  // which only a plain file gives.
  stream_.Close();
  if (platform::KindOfPath(path) != platform::PathKind::kFile) {
    error_ = OpenError::kWaveNotFile;
    return false;
  }
  kind_ = Kind::kWave;
  headLength_ = 0;
  errno = 0;  // the WAVE reader keeps no error of its own: the system's is read at its failure
  if (!wave_.Open(path)) {
    systemError_ = platform::LastError();
    error_ = wave_.ReadFailed() ? OpenError::kCannotRead : OpenError::kBadWave;
    return false;
  }
  return true;
}

bool InputFile::Scan(dts::Scanner& scanner, const std::function<bool()>& stop) {
  bool ok = true;
  if (kind_ == Kind::kStream) {
    std::size_t n = headLength_;
    for (;;) {
      if (n > 0) scanner.Push(std::span<const std::uint8_t>(buffer_.data(), n));
      if (n < buffer_.size() || stop()) break;
      n = stream_.Read(buffer_.data(), buffer_.size());
    }
    ok = !stream_.Failed();
    if (!ok) systemError_ = stream_.Error();
    stream_.Close();
  } else {
    auto* fallback = reinterpret_cast<std::int16_t*>(buffer_.data());
    errno = 0;
    for (;;) {
      std::int16_t* piece = nullptr;
      const int n = wave_.ReadSamples(kWavePiece, fallback, piece);
      if (n < 0) {
        ok = false;
        systemError_ = platform::LastError();
      }
      if (n <= 0) break;
      scanner.Push(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(piece),
                                                 static_cast<std::size_t>(n)));
      if (stop()) break;
    }
    wave_.Close();
  }
  if (stop()) return ok;
  scanner.Finish();
  return ok;
}

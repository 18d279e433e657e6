#include "input_file.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// The pieces in which a WAVE file's data is scanned. Those that lie in one piece in the file's
// buffer are scanned there; only the one that straddles its end is copied, 1 in 8.
constexpr std::size_t kWavePiece = 32 * 1024;

// "RIFF", a size, "WAVE".
constexpr std::size_t kHeadBytes = 12;

bool StartsAsWave(const std::uint8_t* bytes, std::size_t length) {
  return bytes != nullptr && length >= kHeadBytes && std::memcmp(bytes, "RIFF", 4) == 0 &&
         std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

}  // namespace

bool InputFile::Open(const std::string& path) {
  error_ = OpenError::kNone;
  systemError_ = 0;
  wave_.Close();
  if (!stream_.Open(path, File::Mode::kRead)) {
    error_ = OpenError::kCannotOpen;
    systemError_ = stream_.Error();
    return false;
  }
  // The first bytes tell the kinds apart; they stay in the file's buffer, to be read once by
  // whichever reading follows, so that a pipe serves as well as a file.
  const std::size_t head = stream_.Lookahead(kHeadBytes);
  if (stream_.Failed()) {
    systemError_ = stream_.Error();
    stream_.Close();
    error_ = OpenError::kCannotRead;
    return false;
  }
  if (!StartsAsWave(stream_.Peek(head), head)) {
    kind_ = Kind::kStream;
    return true;
  }
  kind_ = Kind::kWave;
  if (buffer_.data() == nullptr) buffer_ = AlignedBuffer(kWavePiece);
  if (!wave_.Open(stream_)) {
    error_ = wave_.Failed() ? OpenError::kCannotRead : OpenError::kBadWave;
    systemError_ = wave_.Error();
    stream_.Close();
    return false;
  }
  return true;
}

void InputFile::PushStream(dts::Scanner& scanner, const std::function<bool()>& stop) {
  for (;;) {
    // Scanned where the file's buffer holds them, a buffer full at a time, the first bytes
    // included; fewer is the end of the file, or a failure.
    const std::size_t n = stream_.Lookahead(stream_.BufferSize());
    const std::uint8_t* bytes = n > 0 ? stream_.Peek(n) : nullptr;
    if (bytes != nullptr) {
      scanner.Push(std::span<const std::uint8_t>(bytes, n));
      stream_.Consume(n);
    }
    if (n < stream_.BufferSize() || stream_.Failed() || stop()) return;
  }
}

void InputFile::PushWaveData(dts::Scanner& scanner, const std::function<bool()>& stop) {
  auto* fallback = reinterpret_cast<std::int16_t*>(buffer_.data());
  for (;;) {
    std::int16_t* piece = nullptr;
    const std::size_t n = wave_.ReadSamples(kWavePiece, fallback, piece);
    if (n > 0) {
      scanner.Push(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(piece), n));
    }
    if (n == 0 || wave_.Failed() || stop()) return;
  }
}

bool InputFile::Scan(dts::Scanner& scanner, const std::function<bool()>& stop) {
  if (kind_ == Kind::kStream) {
    PushStream(scanner, stop);
  } else {
    PushWaveData(scanner, stop);
    wave_.Close();
  }
  const bool ok = !stream_.Failed();
  if (!ok) systemError_ = stream_.Error();
  stream_.Close();
  if (stop()) return ok;
  scanner.Finish();
  return ok;
}

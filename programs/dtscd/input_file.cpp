#include "input_file.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace {

// The pieces in which a FLAC file's decoded samples are scanned.
constexpr std::size_t kFlacPiece = 32 * 1024;

// "RIFF", a size, "WAVE".
constexpr std::size_t kHeadBytes = 12;

bool StartsAsWave(const std::uint8_t* bytes, std::size_t length) {
  return bytes != nullptr && length >= kHeadBytes &&
         (std::memcmp(bytes, "RIFF", 4) == 0 || std::memcmp(bytes, "RF64", 4) == 0 ||
          std::memcmp(bytes, "BW64", 4) == 0) &&
         std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

// Every WAVE file that a rip or a capture may be: dtscd reads what it can.
constexpr WaveReader::Extensions kEveryWave = {
    .sixtyFourBit = true, .formatAfterData = true, .zeroSizeToEnd = true};

}  // namespace

bool InputFile::Open(const std::string& path) {
  error_ = OpenError::kNone;
  systemError_ = 0;
  flacFailed_ = false;
  wave_.Close();
  flac_.Close();
  if (path == "-") {
    const platform::RawFile in = platform::DuplicateStandardInput();
    if (in == -1) {
      error_ = OpenError::kCannotOpen;
      systemError_ = platform::LastError();
      return false;
    }
    stream_.Adopt(in, File::Mode::kRead);
  } else if (!stream_.Open(path, File::Mode::kRead)) {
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
  const std::uint8_t* first = stream_.Peek(head);
  if (first != nullptr && FlacReader::StartsAsFlac(std::span<const std::uint8_t>(first, head))) {
    return OpenFlac();
  }
  if (!StartsAsWave(first, head)) {
    kind_ = Kind::kStream;
    return true;
  }
  kind_ = Kind::kWave;
  dataRead_ = 0;
  formatMissing_ = false;
  if (!wave_.Open(stream_, kEveryWave)) {
    error_ = wave_.Failed() ? OpenError::kCannotRead : OpenError::kBadWave;
    systemError_ = wave_.Error();
    stream_.Close();
    return false;
  }
  return true;
}

bool InputFile::OpenFlac() {
  kind_ = Kind::kFlac;
  if (buffer_.data() == nullptr) buffer_ = AlignedBuffer(kFlacPiece);
  // The first bytes are still in the file's buffer: libFLAC reads them from there.
  if (!flac_.Open(stream_, {})) {
    switch (flac_.LastError()) {
      case FlacReader::Error::kNotBuilt:
        error_ = OpenError::kNoFlac;
        break;
      case FlacReader::Error::kRead:
        error_ = OpenError::kCannotRead;
        systemError_ = stream_.Error();
        break;
      default:
        error_ = OpenError::kBadFlac;
        break;
    }
    stream_.Close();
    return false;
  }
  flacFormat_ =
      WaveFormat::Pcm(static_cast<std::uint16_t>(flac_.Channels()), flac_.SampleRate(), 16);
  return true;
}

void InputFile::PushStream(StreamFinder& scanner, const std::function<bool()>& stop) {
  for (;;) {
    // Scanned where the file's buffer holds them, a buffer full at a time, the first bytes
    // included; fewer is the end of the file, or a failure.
    const std::size_t n = stream_.Lookahead(stream_.BufferSize());
    std::uint8_t* bytes = n > 0 ? stream_.Peek(n) : nullptr;
    if (bytes != nullptr) {
      // In place: the bytes are consumed once pushed. Only the last piece can be odd.
      for (std::size_t i = 0; swapPairs_ && i + 1 < n; i += 2) std::swap(bytes[i], bytes[i + 1]);
      scanner.Push(std::span<const std::uint8_t>(bytes, n));
      stream_.Consume(n);
    }
    if (n < stream_.BufferSize() || stream_.Failed() || stop()) return;
  }
}

void InputFile::PushWaveData(StreamFinder& scanner, const std::function<bool()>& stop) {
  // Scanned where the file's buffer holds them, whatever it holds at a time: the scanner takes
  // pieces of any size, so nothing is copied, not even where the data's start puts a block's
  // end inside the buffer.
  for (;;) {
    const std::uint8_t* piece = nullptr;
    const std::size_t n = wave_.ReadBuffered(stream_.BufferSize(), piece);
    if (n > 0) {
      scanner.Push(std::span<const std::uint8_t>(piece, n));
      dataRead_ += n;
    }
    if (n == 0 || wave_.Failed() || stop()) return;
  }
}

void InputFile::PushFlacSamples(StreamFinder& scanner, const std::function<bool()>& stop) {
  for (;;) {
    const std::size_t n = flac_.Read(buffer_.data(), kFlacPiece);
    if (n > 0) scanner.Push(std::span<const std::uint8_t>(buffer_.data(), n));
    if (n < kFlacPiece || stop()) break;
  }
  // The end of the samples is where the MD5 is checked; a decoder that stopped before it failed.
  flacFailed_ = flac_.LastError() != FlacReader::Error::kNone && !stream_.Failed();
}

bool InputFile::Scan(StreamFinder& scanner, const std::function<bool()>& stop) {
  if (kind_ == Kind::kStream) {
    PushStream(scanner, stop);
  } else if (kind_ == Kind::kFlac) {
    PushFlacSamples(scanner, stop);
    flac_.Close();
  } else {
    PushWaveData(scanner, stop);
    // A format that came after the data is read now; a file without one is no WAVE file.
    if (!stream_.Failed() && !stop() && !wave_.FinishData() && !stream_.Failed()) {
      formatMissing_ = true;
    }
    wave_.Close();
  }
  const bool ok = !stream_.Failed() && !flacFailed_ && !formatMissing_;
  if (stream_.Failed()) systemError_ = stream_.Error();
  stream_.Close();
  if (stop()) return ok;
  scanner.Finish();
  return ok;
}

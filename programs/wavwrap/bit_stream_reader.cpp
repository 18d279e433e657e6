#include "bit_stream_reader.h"

BitStreamReader::BitStreamReader(std::int32_t bufferSize)
    : validLength_(bufferSize), buffer_(static_cast<std::size_t>(bufferSize)) {}

BitStreamReader::~BitStreamReader() { Close(); }

bool BitStreamReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path, File::Mode::kRead)) return false;
  bitIndex_ = -1;
  byteIndex_ = validLength_ - 1;  // so that the first bit read refills the buffer
  readFailed_ = false;
  return true;
}

void BitStreamReader::Close() { file_.Close(); }

bool BitStreamReader::ReadAhead() {
  const bool fresh =
      file_.IsOpen() && bitIndex_ == -1 && byteIndex_ == validLength_ - 1 && file_.Position() == 0;
  if (!fresh) return !readFailed_;
  const std::size_t got = file_.Read(buffer_.data(), static_cast<std::size_t>(validLength_));
  if (got == 0) {
    // The indices stay as Open() left them: the first bit read refills, meets the end (or the
    // failure) again and throws.
    readFailed_ = file_.Failed();
    return !readFailed_;
  }
  // As Refill() leaves them, one byte before the first: the first bit read steps onto it.
  validLength_ = static_cast<std::int32_t>(got);
  byteIndex_ = -1;
  bitIndex_ = -1;
  return true;
}

void BitStreamReader::Refill() {
  const std::size_t got = file_.Read(buffer_.data(), static_cast<std::size_t>(validLength_));
  if (got == 0) {
    // Indices stay as they are, so every later read comes back here and throws again.
    if (file_.Failed()) readFailed_ = true;
    throw EOFBSException();
  }
  // A short read is the end of the file; later refills ask for no more than it gave.
  validLength_ = static_cast<std::int32_t>(got);
  byteIndex_ = 0;
  bitIndex_ = 7;
}

int BitStreamReader::ReadBit() {
  if (bitIndex_ == -1) {
    ++byteIndex_;
    if (byteIndex_ >= validLength_) {
      --byteIndex_;  // Refill() throws with the indices unchanged
      Refill();
    }
    bitIndex_ = 7;
  }
  const int bit = (buffer_.data()[static_cast<std::size_t>(byteIndex_)] >> bitIndex_) & 1;
  --bitIndex_;
  return bit;
}

int BitStreamReader::ReadBits(int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) value = value << 1 | ReadBit();
  return value;
}

std::size_t BitStreamReader::AlignedBytes(const std::uint8_t*& data) const {
  std::int32_t start = 0;
  if (bitIndex_ == 7) {
    start = byteIndex_;
  } else if (bitIndex_ == -1) {
    start = byteIndex_ + 1;
  } else {
    return 0;
  }
  if (start >= validLength_) return 0;
  data = buffer_.data() + start;
  return static_cast<std::size_t>(validLength_ - start);
}

void BitStreamReader::ConsumeBytes(std::size_t count) {
  if (count == 0) return;
  const std::int32_t start = bitIndex_ == 7 ? byteIndex_ : byteIndex_ + 1;
  byteIndex_ = start + static_cast<std::int32_t>(count) - 1;
  bitIndex_ = -1;
}

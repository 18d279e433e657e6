#include "aiff_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

std::uint32_t Be16(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 8 | static_cast<std::uint32_t>(b[1]);
}
std::uint32_t Be32(const std::uint8_t* b) { return Be16(b) << 16 | Be16(b + 2); }

bool Is(const std::uint8_t* bytes, const char (&code)[5]) {
  return std::memcmp(bytes, code, 4) == 0;
}

// A size field that an unfinished writer (one writing to a pipe) left: no size at all.
bool IsPlaceholder(std::uint32_t size) { return size == 0 || size == 0xFFFFFFFF; }

}  // namespace

std::uint32_t ExtendedToRate(const std::uint8_t (&bytes)[10]) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const std::uint32_t exponent = (bytes[0] & 0x7Fu) << 8 | bytes[1];
  std::uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | bytes[i];
  if (negative || exponent == 0x7FFF || mantissa == 0) return 0;
  // The value is mantissa × 2^(exponent - 16383 - 63): the mantissa's top bit is its unit.
  const int shift = static_cast<int>(exponent) - 16383 - 63;
  if (shift >= 0) return 0;  // at least 2^63
  const int right = -shift;
  if (right > 64) return 0;
  if (right == 64) return static_cast<std::uint32_t>(mantissa >> 63);  // rounds 0.5.. up to 1
  const std::uint64_t whole = (mantissa >> right) + ((mantissa >> (right - 1)) & 1);
  return whole > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(whole);
}

bool AiffReader::StartsAsAiff(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 12 && Is(bytes.data(), "FORM") &&
         (Is(bytes.data() + 8, "AIFF") || Is(bytes.data() + 8, "AIFC"));
}

bool AiffReader::Fail(Error error) {
  error_ = source_ != nullptr && source_->Failed() ? Error::kRead : error;
  return false;
}

void AiffReader::Close() {
  source_ = nullptr;
  left_ = 0;
  pendingBegin_ = pendingEnd_ = 0;
}

bool AiffReader::ReadCommon(std::uint64_t size) {
  std::array<std::uint8_t, 64> common{};
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, common.size()));
  if (source_->Read(common.data(), wanted) != wanted) return Fail(Error::kNotAiff);
  if (!source_->Skip(size - wanted + (size & 1))) return Fail(Error::kNotAiff);
  if (wanted < (aifc_ ? 22u : 18u)) return Fail(Error::kNotAiff);
  const std::uint32_t channels = Be16(common.data());
  const std::uint32_t frames = Be32(common.data() + 2);
  const std::uint32_t bits = Be16(common.data() + 6);
  std::uint8_t rate[10];
  std::memcpy(rate, common.data() + 8, sizeof rate);
  if (channels == 0 || channels > 0x7FFF || bits == 0 || bits > 32) return Fail(Error::kNotAiff);
  if (aifc_) {
    std::memcpy(compression_.data(), common.data() + 18, 4);
    const auto is = [&](const char(&code)[5]) { return Is(common.data() + 18, code); };
    if (is("sowt")) {
      littleEndian_ = true;
    } else if (!is("NONE") && !is("twos")) {
      return Fail(Error::kCompressed);
    }
  }
  sampleBytes_ = (bits + 7) / 8;
  declaredSize_ = std::uint64_t{frames} * channels * sampleBytes_;
  format_ = WaveFormat::Pcm(static_cast<std::uint16_t>(channels), ExtendedToRate(rate),
                            static_cast<std::uint16_t>(bits));
  return true;
}

bool AiffReader::EnterSound(std::uint32_t declared, std::uint64_t size, std::uint64_t room) {
  // The sound runs to its chunk's end, or, where the chunk's size is a placeholder, to the
  // FORM's (or the file's); COMM's count ends it where that comes first.
  std::uint8_t offsets[8];
  const bool placeholder = IsPlaceholder(declared);
  if ((!placeholder && size < sizeof offsets) ||
      source_->Read(offsets, sizeof offsets) != sizeof offsets) {
    return Fail(Error::kNoSound);
  }
  std::uint64_t sound = kUnbounded;
  if (!placeholder) {
    sound = size - sizeof offsets;
  } else if (room != kUnbounded) {
    sound = room >= sizeof offsets ? room - sizeof offsets : 0;
  }
  const std::uint64_t skip = std::min<std::uint64_t>(Be32(offsets), sound);
  if (!source_->Skip(skip)) return Fail(Error::kNoSound);
  dataOffset_ = source_->Position();
  const std::uint64_t held = sound == kUnbounded ? kUnbounded : sound - skip;
  left_ = declaredSize_ == 0 ? held : std::min(declaredSize_, held);
  return true;
}

bool AiffReader::ReadForm(std::uint64_t& formEnd) {
  std::uint8_t header[12];
  if (source_->Read(header, sizeof header) != sizeof header ||
      !StartsAsAiff({header, sizeof header})) {
    return Fail(Error::kNotAiff);
  }
  aifc_ = Is(header + 8, "AIFC");
  const std::uint32_t formSize = Be32(header + 4);
  // Where the FORM ends, when its size is real: nothing inside reaches past it.
  formEnd = IsPlaceholder(formSize) ? kUnbounded : source_->Position() - 4 + formSize;
  return true;
}

bool AiffReader::Open(ByteSource& source) {
  Close();
  error_ = Error::kNone;
  format_ = {};
  aifc_ = false;
  compression_ = {'N', 'O', 'N', 'E'};
  littleEndian_ = false;
  sampleBytes_ = 2;
  declaredSize_ = 0;
  dataOffset_ = 0;
  source_ = &source;
  std::uint64_t formEnd = 0;
  if (!ReadForm(formEnd)) return false;
  bool haveCommon = false;
  for (;;) {
    const Error none = haveCommon ? Error::kNoSound : Error::kNotAiff;
    std::uint8_t chunk[8];
    if (formEnd != kUnbounded && source.Position() + sizeof chunk > formEnd) return Fail(none);
    if (source.Read(chunk, sizeof chunk) != sizeof chunk) return Fail(none);
    const std::uint32_t declared = Be32(chunk + 4);
    const std::uint64_t room = formEnd == kUnbounded ? kUnbounded : formEnd - source.Position();
    const std::uint64_t size = std::min<std::uint64_t>(declared, room);
    if (Is(chunk, "COMM") && !haveCommon) {
      if (!ReadCommon(size)) return false;
      haveCommon = true;
      continue;
    }
    if (!Is(chunk, "SSND")) {
      if (!source.Skip(size + (size & 1))) return Fail(none);
      continue;
    }
    if (!haveCommon) return Fail(Error::kSoundBeforeCommon);
    return EnterSound(declared, size, room);
  }
}

void AiffReader::Convert(std::uint8_t* bytes, std::size_t count) const {
  if (!littleEndian_ && sampleBytes_ == 2) {  // a CD's: a plain loop that compilers vectorise
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
    return;
  }
  if (!littleEndian_) {
    for (std::size_t i = 0; i + sampleBytes_ <= count; i += sampleBytes_) {
      std::reverse(bytes + i, bytes + i + sampleBytes_);
    }
  }
  // AIFF's 8-bit samples are signed, WAVE's unsigned.
  if (sampleBytes_ == 1) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] ^= 0x80;
  }
}

std::size_t AiffReader::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t got = 0;
  const auto fromPending = [&] {
    const std::size_t n = std::min(count - got, pendingEnd_ - pendingBegin_);
    std::memcpy(out + got, pending_.data() + pendingBegin_, n);
    pendingBegin_ += n;
    got += n;
  };
  fromPending();
  if (source_ == nullptr || got == count || left_ == 0) return got;
  // Whole samples straight into the caller's buffer, converted there.
  const std::uint64_t whole =
      std::min<std::uint64_t>(count - got, left_) / sampleBytes_ * sampleBytes_;
  if (whole > 0) {
    const std::size_t n = source_->Read(out + got, static_cast<std::size_t>(whole));
    Convert(out + got, n - n % sampleBytes_);
    got += n;
    left_ -= n;
    if (n < whole) {
      left_ = 0;  // the end of the file, or an error: the samples end here
      return got;
    }
  }
  // The rest of the count cuts a sample: it is read whole, and what is left of it kept.
  if (got < count && left_ >= sampleBytes_) {
    const std::size_t n = source_->Read(pending_.data(), sampleBytes_);
    left_ = n < sampleBytes_ ? 0 : left_ - n;
    Convert(pending_.data(), n);
    pendingBegin_ = 0;
    pendingEnd_ = n;
    fromPending();
  }
  return got;
}

std::size_t AiffReader::ReadBuffered(std::size_t count, const std::uint8_t*& bytes) {
  bytes = nullptr;
  if (source_ == nullptr || left_ < sampleBytes_ || count < sampleBytes_) return 0;
  std::size_t available = 0;
  std::uint8_t* piece =
      source_->PeekSome(static_cast<std::size_t>(std::min<std::uint64_t>(count, left_)), available);
  const std::size_t whole = available - available % sampleBytes_;
  if (whole > 0) {
    Convert(piece, whole);
    source_->Consume(whole);
    left_ -= whole;
    bytes = piece;
    return whole;
  }
  // A sample across the end of the source's buffer: read whole, into the reader's own.
  const std::size_t n = source_->Read(pending_.data(), sampleBytes_);
  if (n < sampleBytes_) {
    left_ = 0;  // the end of the file, or an error: the samples end here
    return 0;
  }
  left_ -= n;
  Convert(pending_.data(), n);
  bytes = pending_.data();
  return n;
}

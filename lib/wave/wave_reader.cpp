#include "wave_reader.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace

bool WaveReader::ReadFormat() {
  std::array<unsigned char, WaveFormat::kSize> record{};
  const auto length =
      static_cast<std::size_t>(std::min<std::uint64_t>(subChunk_.size, record.size()));
  if (riff_->Read(record.data(), length) != length) return false;
  format_ = WaveFormat::Decode(record.data(), length);
  formatKnown_ = true;
  return riff_->Ascend(subChunk_);
}

bool WaveReader::Open(ByteSource& source) { return Open(source, Extensions{}); }

bool WaveReader::OpenSixtyFourBit() {
  // "RF64", a placeholder size, "WAVE", and then the ds64 chunk: RIFF size, data size, sample
  // count (64 bits each), and a table that we do not need.
  std::array<unsigned char, 12> head{};
  if (riff_->Read(head.data(), head.size()) != head.size() ||
      !std::equal(head.begin() + 8, head.end(), "WAVE")) {
    return false;
  }
  riffChunk_.id = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                  static_cast<std::uint32_t>(head[2]) << 16 |
                  static_cast<std::uint32_t>(head[3]) << 24;
  riffChunk_.size = 0;  // searched to the end of the file: the 64-bit size is only a claim
  riffChunk_.dataOffset = 8;
  riff::ChunkInfo ds64;
  if (!riff_->NextChunk(ds64, riffChunk_) || ds64.id != riff::FourCC("ds64") || ds64.size < 16) {
    return false;
  }
  std::array<unsigned char, 16> sizes{};
  if (riff_->Read(sizes.data(), sizes.size()) != sizes.size()) return false;
  ds64DataSize_ = Load64(sizes.data() + 8);
  return riff_->Ascend(ds64);
}

bool WaveReader::FindDataReadingFormat() {
  // Whichever of the two comes first; the data ends the search.
  for (;;) {
    if (!riff_->NextChunk(subChunk_, riffChunk_)) return false;
    if (subChunk_.id == riff::FourCC("data")) break;
    const bool read =
        subChunk_.id == riff::FourCC("fmt ") ? ReadFormat() : riff_->Ascend(subChunk_);
    if (!read) return false;
  }
  formatAfterData_ = !formatKnown_;
  return true;
}

bool WaveReader::Open(ByteSource& source, const Extensions& extensions) {
  Close();
  format_ = {};
  riffChunk_ = {};
  subChunk_ = {};
  formatKnown_ = false;
  formatAfterData_ = false;
  runsToEnd_ = false;
  ds64DataSize_ = 0;
  riff_.emplace(source);

  riffChunk_.formType = riff::FourCC("WAVE");
  bool ok = false;
  const std::size_t head = extensions.sixtyFourBit ? source.Lookahead(4) : 0;
  const std::uint8_t* first = head >= 4 ? source.Peek(4) : nullptr;
  const bool sixtyFour = first != nullptr && (std::equal(first, first + 4, "RF64") ||
                                              std::equal(first, first + 4, "BW64"));
  if (sixtyFour) {
    ok = OpenSixtyFourBit();
  } else {
    ok = riff_->DescendRiff(riffChunk_);
  }
  if (ok && !extensions.formatAfterData) {
    subChunk_.id = riff::FourCC("fmt ");
    ok = riff_->DescendChunk(subChunk_, riffChunk_) && ReadFormat();
    subChunk_.id = riff::FourCC("data");
    ok = ok && riff_->DescendChunk(subChunk_, riffChunk_);
  } else if (ok) {
    ok = FindDataReadingFormat();
  }
  if (ok) {
    declaredSize_ = subChunk_.size;
    if (sixtyFour && subChunk_.size == riff::kMaxChunkSize) {
      declaredSize_ = ds64DataSize_;
      subChunk_.size = ds64DataSize_;
    }
    if (extensions.zeroSizeToEnd && subChunk_.size == 0) {
      runsToEnd_ = true;
      subChunk_.size = std::numeric_limits<std::uint64_t>::max() - subChunk_.dataOffset;
    }
  }
  open_ = ok;
  return ok;
}

bool WaveReader::FinishData() {
  if (formatKnown_) return true;
  if (!riff_ || runsToEnd_ || !riff_->Ascend(subChunk_)) return false;
  subChunk_.id = riff::FourCC("fmt ");
  return riff_->DescendChunk(subChunk_, riffChunk_) && ReadFormat();
}

std::uint64_t WaveReader::DataLeft() const {
  const std::uint64_t end = subChunk_.dataOffset + subChunk_.size;
  return end > riff_->Position() ? end - riff_->Position() : 0;
}

std::size_t WaveReader::Read(void* buffer, std::size_t byteCount) {
  if (!open_) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(DataLeft(), byteCount));
  if (want == 0) return 0;
  return riff_->Read(buffer, want);
}

std::size_t WaveReader::ReadSamples(std::size_t byteCount, std::int16_t* fallback,
                                    std::int16_t*& samples) {
  samples = fallback;
  if (!open_) return 0;
  // Only whole blocks before the end of the data; the last one is read as Read() reads it.
  if (DataLeft() >= byteCount) {
    std::uint8_t* bytes = riff_->Peek(byteCount);
    if (bytes != nullptr && reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::int16_t) == 0) {
      riff_->Consume(byteCount);
      samples = reinterpret_cast<std::int16_t*>(bytes);
      return byteCount;
    }
  }
  return Read(fallback, byteCount);
}

std::size_t WaveReader::ReadBuffered(std::size_t byteCount, const std::uint8_t*& bytes) {
  bytes = nullptr;
  if (!open_) return 0;
  std::size_t available = 0;
  bytes = riff_->PeekSome(static_cast<std::size_t>(std::min<std::uint64_t>(DataLeft(), byteCount)),
                          available);
  riff_->Consume(available);
  return available;
}

void WaveReader::Close() { open_ = false; }

#include "wave_reader.h"

#include <algorithm>
#include <array>

bool WaveReader::Open(File& source) {
  Close();
  format_ = {};
  riffChunk_ = {};
  subChunk_ = {};
  riff_.emplace(source);

  riffChunk_.formType = riff::FourCC("WAVE");
  subChunk_.id = riff::FourCC("fmt ");
  bool ok = riff_->DescendRiff(riffChunk_) && riff_->DescendChunk(subChunk_, riffChunk_);
  if (ok) {
    std::array<unsigned char, WaveFormat::kSize> record{};
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(subChunk_.size, record.size()));
    ok = riff_->Read(record.data(), length) == length;
    format_ = WaveFormat::Decode(record.data(), length);
  }
  if (ok) {
    ok = riff_->Ascend(subChunk_);
    subChunk_.id = riff::FourCC("data");
    ok = ok && riff_->DescendChunk(subChunk_, riffChunk_);
  }
  open_ = ok;
  return ok;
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

void WaveReader::Close() { open_ = false; }

#include "wave_reader.h"

#include <algorithm>
#include <array>

bool WaveReader::Open(const std::string& path) {
  Close();
  format_ = {};
  riffChunk_ = {};
  subChunk_ = {};
  if (!file_.Open(path)) return false;

  riffChunk_.formType = riff::FourCC("WAVE");
  subChunk_.id = riff::FourCC("fmt ");
  bool ok = file_.DescendRiff(riffChunk_) && file_.DescendChunk(subChunk_, riffChunk_);
  if (ok) {
    std::array<unsigned char, WaveFormat::kSize> record{};
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(subChunk_.size, record.size()));
    ok = file_.Read(record.data(), length) == static_cast<std::int64_t>(length);
    format_ = WaveFormat::Decode(record.data(), length);
  }
  if (ok) {
    ok = file_.Ascend(subChunk_);
    subChunk_.id = riff::FourCC("data");
    ok = ok && file_.DescendChunk(subChunk_, riffChunk_);
  }
  if (!ok) {
    file_.Close();
    return false;
  }
  return true;
}

int WaveReader::Read(void* buffer, int count) {
  if (!file_.IsOpen() || count < 0) return -1;
  const std::uint64_t end = subChunk_.dataOffset + subChunk_.size;
  const std::uint64_t left = end > file_.Position() ? end - file_.Position() : 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
  if (want == 0) return 0;
  return static_cast<int>(file_.Read(buffer, want));
}

int WaveReader::ReadSamples(int count, std::int16_t* fallback, std::int16_t*& samples) {
  samples = fallback;
  if (!file_.IsOpen() || count < 0) return -1;
  const std::uint64_t end = subChunk_.dataOffset + subChunk_.size;
  const std::uint64_t left = end > file_.Position() ? end - file_.Position() : 0;
  // Only whole blocks before the end of the data; the last one is read as Read() reads it.
  if (left >= static_cast<std::uint64_t>(count)) {
    std::uint8_t* bytes = file_.Peek(static_cast<std::size_t>(count));
    if (bytes != nullptr && reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::int16_t) == 0) {
      file_.Consume(static_cast<std::size_t>(count));
      samples = reinterpret_cast<std::int16_t*>(bytes);
      return count;
    }
  }
  return Read(fallback, count);
}

int WaveReader::Close() {
  file_.Close();
  return 0;
}

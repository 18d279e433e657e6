#include "wave_writer.h"

#include <algorithm>

bool WaveWriter::Create(const std::string& path, std::uint16_t channels, std::uint32_t sampleRate,
                        std::uint16_t bitsPerSample) {
  Close();
  format_ = WaveFormat::Pcm(channels, sampleRate, bitsPerSample);
  riffChunk_ = {};
  subChunk_ = {};
  dataBytes_ = 0;
  atSizeLimit_ = false;
  if (!file_.Open(path, File::Mode::kCreate)) return false;

  riffChunk_.formType = riff::FourCC("WAVE");
  riffChunk_.size = riff::kMaxChunkSize;
  if (!riff_.CreateChunk(riffChunk_, true)) {
    Close();
    return false;
  }
  riffCreated_ = true;

  subChunk_.id = riff::FourCC("fmt ");
  subChunk_.size = WaveFormat::kSize;
  const auto record = format_.Encode();
  if (!riff_.CreateChunk(subChunk_, false) || !riff_.Write(record.data(), record.size()) ||
      !riff_.Ascend(subChunk_)) {
    Close();
    return false;
  }

  subChunk_.id = riff::FourCC("data");
  subChunk_.size = riff::kMaxChunkSize;
  if (!riff_.CreateChunk(subChunk_, false)) {
    Close();
    return false;
  }
  dataCreated_ = true;
  return true;
}

std::uint64_t WaveWriter::Allowed(std::uint64_t byteCount) {
  const std::uint64_t room =
      maxRiffSize_ > kHeaderBytesInRiffSize ? maxRiffSize_ - kHeaderBytesInRiffSize : 0;
  const std::uint64_t frame = std::max<std::uint64_t>(format_.blockAlign, 1);
  const std::uint64_t maxData = room - room % frame;
  std::uint64_t allowed = byteCount;
  if (dataBytes_ + allowed > maxData) {
    allowed = maxData > dataBytes_ ? maxData - dataBytes_ : 0;
    atSizeLimit_ = true;
  }
  return allowed;
}

std::size_t WaveWriter::Write(const void* bytes, std::size_t byteCount) {
  if (!file_.IsOpen() || file_.Failed()) return 0;
  const std::uint64_t allowed = Allowed(byteCount);
  if (allowed > 0 && !riff_.Write(bytes, static_cast<std::size_t>(allowed))) return 0;
  dataBytes_ += allowed;
  return static_cast<std::size_t>(allowed);
}

std::int16_t* WaveWriter::SampleSpace(std::size_t sampleCount) {
  if (!file_.IsOpen()) return nullptr;
  std::uint8_t* room = riff_.WriteSpace(2 * sampleCount);
  // Data follows a header of an even length in whole samples, so the room is always aligned for
  // samples; the check only keeps a misaligned pointer from ever being used as one.
  if (reinterpret_cast<std::uintptr_t>(room) % alignof(std::int16_t) != 0) return nullptr;
  return reinterpret_cast<std::int16_t*>(room);
}

std::size_t WaveWriter::CommitSamples(std::size_t sampleCount) {
  if (!file_.IsOpen() || file_.Failed()) return 0;
  std::uint64_t allowed = Allowed(2 * static_cast<std::uint64_t>(sampleCount));
  allowed -= allowed % 2;  // a frame shorter than a sample (8-bit mono) may end inside one
  riff_.Commit(static_cast<std::size_t>(allowed));
  dataBytes_ += allowed;
  return static_cast<std::size_t>(allowed / 2);
}

bool WaveWriter::KeepWhatReachedTheFile() {
  const std::uint64_t reached = file_.Reached();
  if (!dataCreated_ || reached < subChunk_.dataOffset) return false;
  const std::uint64_t sample =
      std::max<std::uint64_t>(format_.blockAlign / std::max<std::uint16_t>(format_.channels, 1), 1);
  const std::uint64_t data = reached - subChunk_.dataOffset;
  return file_.TruncateAfterFailure(subChunk_.dataOffset + data - data % sample);
}

bool WaveWriter::Close() {
  if (!file_.IsOpen()) return true;
  bool ok = true;
  // The sizes are rewritten where they stand, which takes no new room even on a full disk.
  // When that fails too, the file stays failed, every ascent below fails, and the placeholders
  // stay. The last buffer full is written out first: it may be what meets the full disk.
  file_.Flush();
  if (file_.Failed()) {
    ok = false;  // what did not reach the file is lost, whatever follows
    KeepWhatReachedTheFile();
  }
  if (dataCreated_) ok = riff_.Ascend(subChunk_) && ok;
  if (riffCreated_) ok = riff_.Ascend(riffChunk_) && ok;
  ok = file_.Close() && ok;
  riffCreated_ = false;
  dataCreated_ = false;
  return ok;
}

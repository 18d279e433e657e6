#include "riff_writer.h"

#include <array>

namespace riff {

bool RiffWriter::CreateChunk(ChunkInfo& chunk, bool riff) {
  if (chunk.size > kMaxChunkSize) return false;
  std::array<unsigned char, 12> header;
  Store32(header.data(), riff ? kRiff : chunk.id);
  Store32(header.data() + 4, static_cast<std::uint32_t>(chunk.size));
  Store32(header.data() + 8, chunk.formType);
  const std::size_t length = riff ? 12 : 8;
  if (!file_->Write(header.data(), length)) return false;
  if (riff) chunk.id = kRiff;
  chunk.dataOffset = file_->Position() - (riff ? 4 : 0);
  chunk.dirty = true;
  return true;
}

bool RiffWriter::Ascend(ChunkInfo& chunk) {
  const std::uint64_t end = file_->Position();
  const std::uint64_t written = end - chunk.dataOffset;
  if (written > kMaxChunkSize) return false;
  if (written != chunk.size) {
    std::array<unsigned char, 4> size;
    Store32(size.data(), static_cast<std::uint32_t>(written));
    if (!file_->SeekTo(chunk.dataOffset - 4) || !file_->Write(size.data(), size.size()) ||
        !file_->SeekTo(end)) {
      return false;
    }
    chunk.size = written;
  }
  if ((written & 1) != 0) {
    const unsigned char pad = 0;
    if (!file_->Write(&pad, 1)) return false;
  }
  chunk.dirty = false;
  return true;
}

}  // namespace riff

#include "riff.h"

#include <array>

namespace riff {

std::uint32_t Load32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void Store32(unsigned char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
  bytes[2] = static_cast<unsigned char>(value >> 16);
  bytes[3] = static_cast<unsigned char>(value >> 24);
}

bool RiffReader::ReadHeader(std::uint32_t& id, std::uint64_t& size) {
  std::array<unsigned char, 8> header;
  if (source_->Read(header.data(), header.size()) != header.size()) return false;
  id = Load32(header.data());
  size = Load32(header.data() + 4);
  return true;
}

bool RiffReader::DescendRiff(ChunkInfo& chunk) {
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  while (ReadHeader(id, size)) {
    if (id != kRiff) {
      if (!source_->Skip(PaddedSize(size))) return false;
      continue;
    }
    // The size may be a placeholder (0 in some unfinished files), so the form type is read
    // whatever the size says.
    std::array<unsigned char, 4> form;
    if (source_->Read(form.data(), form.size()) != form.size()) return false;
    if (Load32(form.data()) == chunk.formType) {
      chunk.id = id;
      chunk.size = size;
      chunk.dataOffset = source_->Position() - form.size();
      chunk.dirty = false;
      return true;
    }
    if (size < form.size() || !source_->Skip(PaddedSize(size) - form.size())) return false;
  }
  return false;
}

bool RiffReader::DescendChunk(ChunkInfo& chunk, const ChunkInfo& parent) {
  const bool bounded = parent.size != 0 && parent.size != kMaxChunkSize;
  const std::uint64_t parentEnd = parent.dataOffset + parent.size;
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  for (;;) {
    if (bounded && source_->Position() + 8 > parentEnd) return false;
    if (!ReadHeader(id, size)) return false;
    if (id == chunk.id) {
      chunk.size = size;
      chunk.dataOffset = source_->Position();
      chunk.dirty = false;
      return true;
    }
    if (!source_->Skip(PaddedSize(size))) return false;
  }
}

bool RiffReader::NextChunk(ChunkInfo& chunk, const ChunkInfo& parent) {
  const bool bounded = parent.size != 0 && parent.size != kMaxChunkSize;
  if (bounded && source_->Position() + 8 > parent.dataOffset + parent.size) return false;
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  if (!ReadHeader(id, size)) return false;
  chunk.id = id;
  chunk.size = size;
  chunk.dataOffset = source_->Position();
  chunk.dirty = false;
  return true;
}

bool RiffReader::Ascend(const ChunkInfo& chunk) {
  const std::uint64_t end = chunk.dataOffset + PaddedSize(chunk.size);
  if (source_->Position() > end) return false;
  return source_->Skip(end - source_->Position());
}

}  // namespace riff

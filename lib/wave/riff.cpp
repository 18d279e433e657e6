#include "riff.h"

#include <array>

namespace riff {

namespace {

std::uint32_t Load32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Store32(unsigned char* p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

std::uint64_t PaddedSize(std::uint64_t size) { return size + (size & 1); }

}  // namespace

bool RiffFile::ReadHeader(std::uint32_t& id, std::uint64_t& size) {
  std::array<unsigned char, 8> header;
  if (file_->Read(header.data(), header.size()) != header.size()) return false;
  id = Load32(header.data());
  size = Load32(header.data() + 4);
  return true;
}

bool RiffFile::DescendRiff(ChunkInfo& chunk) {
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  while (ReadHeader(id, size)) {
    if (id != kRiff) {
      if (!file_->Skip(PaddedSize(size))) return false;
      continue;
    }
    // The size may be a placeholder (0 in some unfinished files), so the form type is read
    // whatever the size says.
    std::array<unsigned char, 4> form;
    if (file_->Read(form.data(), form.size()) != form.size()) return false;
    if (Load32(form.data()) == chunk.formType) {
      chunk.id = id;
      chunk.size = size;
      chunk.dataOffset = file_->Position() - form.size();
      chunk.dirty = false;
      return true;
    }
    if (size < form.size() || !file_->Skip(PaddedSize(size) - form.size())) return false;
  }
  return false;
}

bool RiffFile::DescendChunk(ChunkInfo& chunk, const ChunkInfo& parent) {
  const bool bounded = parent.size != 0 && parent.size != kMaxChunkSize;
  const std::uint64_t parentEnd = parent.dataOffset + parent.size;
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  for (;;) {
    if (bounded && file_->Position() + 8 > parentEnd) return false;
    if (!ReadHeader(id, size)) return false;
    if (id == chunk.id) {
      chunk.size = size;
      chunk.dataOffset = file_->Position();
      chunk.dirty = false;
      return true;
    }
    if (!file_->Skip(PaddedSize(size))) return false;
  }
}

bool RiffFile::NextChunk(ChunkInfo& chunk, const ChunkInfo& parent) {
  const bool bounded = parent.size != 0 && parent.size != kMaxChunkSize;
  if (bounded && file_->Position() + 8 > parent.dataOffset + parent.size) return false;
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  if (!ReadHeader(id, size)) return false;
  chunk.id = id;
  chunk.size = size;
  chunk.dataOffset = file_->Position();
  chunk.dirty = false;
  return true;
}

bool RiffFile::CreateChunk(ChunkInfo& chunk, bool riff) {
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

bool RiffFile::Ascend(ChunkInfo& chunk) {
  if (!chunk.dirty) {
    const std::uint64_t end = chunk.dataOffset + PaddedSize(chunk.size);
    if (file_->Position() > end) return false;
    return file_->Skip(end - file_->Position());
  }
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

std::size_t RiffFile::Read(void* destination, std::size_t byteCount) {
  return file_->Read(destination, byteCount);
}

bool RiffFile::Write(const void* source, std::size_t byteCount) {
  return file_->Write(source, byteCount);
}

}  // namespace riff

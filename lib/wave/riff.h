// Our RIFF layer, reading: the only code that reads chunk headers (riff_writer.h, beside the WAVE
// writer, writes them). It finds chunks inside a parent on the way in. No size read from a file
// is trusted: all arithmetic on sizes and offsets is 64-bit, so nothing wraps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_source.h"

namespace riff {

// Four-character code as stored in the file: first character in the lowest byte.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

inline constexpr std::uint32_t kRiff = FourCC("RIFF");
// The 64-bit forms of RIFF (EBU Tech 3306 and ITU-R BS.2088), whose sizes are in a ds64 chunk.
inline constexpr std::uint32_t kRf64 = FourCC("RF64");
inline constexpr std::uint32_t kBw64 = FourCC("BW64");

// The largest value a 32-bit size field holds; also the placeholder of an unfinished file.
inline constexpr std::uint64_t kMaxChunkSize = 0xFFFFFFFF;

struct ChunkInfo {
  std::uint32_t id = 0;
  std::uint64_t size = 0;        // as declared (or, for a chunk being written, to be written)
  std::uint32_t formType = 0;    // RIFF chunks only
  std::uint64_t dataOffset = 0;  // file offset of the chunk's first data byte
  bool dirty = false;            // created by a RiffWriter, whose Ascend fixes its size
};

// Chunks in bytes read forward from a source (a file opened for reading, memory) that its owner
// keeps while this object is used. Chunks are passed over by skipping, which reads them where the
// bytes cannot be sought past, so that a pipe reads like a file. Errors follow File's convention:
// a short count or false, and the source's sticky Failed() with the system's Error().
class RiffReader {
 public:
  explicit RiffReader(ByteSource& source) : source_(&source) {}
  virtual ~RiffReader() = default;

  // Searches from the current position, at the top level, for a "RIFF" chunk of the form type
  // in `chunk.formType`, skipping other chunks. On success fills `chunk` and leaves the position
  // just after the form type.
  bool DescendRiff(ChunkInfo& chunk);

  // Searches onward from the current position, inside `parent`, for a chunk whose identifier is
  // `chunk.id`, skipping others with their pad bytes. On success fills `chunk` and leaves the
  // position at its first data byte. A parent whose size is 0 or the placeholder 0xFFFFFFFF is
  // searched to the end of the file.
  bool DescendChunk(ChunkInfo& chunk, const ChunkInfo& parent);

  // Reads the next chunk's header inside `parent`, whatever its identifier, into `chunk`, and
  // leaves the position at its first data byte. False at the end of the parent or of the file.
  bool NextChunk(ChunkInfo& chunk, const ChunkInfo& parent);

  // Leaves a chunk: moves forward past its data and pad byte. False when the position is already
  // past them, or the source fails.
  bool Ascend(const ChunkInfo& chunk);

  // Reads up to `byteCount` bytes; a short count means the end of the file or an error
  // (Failed()).
  std::size_t Read(void* destination, std::size_t byteCount) {
    return source_->Read(destination, byteCount);
  }
  // The next `byteCount` bytes where they are buffered, for Consume() (see ByteSource), or null.
  std::uint8_t* Peek(std::size_t byteCount) { return source_->Peek(byteCount); }
  std::uint8_t* PeekSome(std::size_t byteCount, std::size_t& available) {
    return source_->PeekSome(byteCount, available);
  }
  void Consume(std::size_t byteCount) { source_->Consume(byteCount); }

  std::uint64_t Position() const { return source_->Position(); }
  // True once the source itself failed (as opposed to holding something we do not accept).
  bool Failed() const { return source_->Failed(); }
  // The system's error of the first failure (see ByteSource).
  int Error() const { return source_->Error(); }

 private:
  // Reads one 8-byte chunk header. False at the end of the file or on an error.
  bool ReadHeader(std::uint32_t& id, std::uint64_t& size);

  ByteSource* source_;
};

// The size of a chunk's data with its pad byte: chunks start on even offsets.
constexpr std::uint64_t PaddedSize(std::uint64_t size) { return size + (size & 1); }

// A chunk header's two 32-bit little-endian fields.
std::uint32_t Load32(const unsigned char* bytes);
void Store32(unsigned char* bytes, std::uint32_t value);

}  // namespace riff

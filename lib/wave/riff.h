// Our RIFF layer: the only code that reads or writes chunk headers. It creates chunks and fixes
// their sizes on the way out, and finds chunks inside a parent on the way in. No size read from
// a file is trusted: all arithmetic on sizes and offsets is 64-bit, so nothing wraps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file.h"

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
  bool dirty = false;            // created by us; Ascend fixes its size
};

// Chunks in a file that its owner opened (File::Mode::kRead to read, kCreate to write) and keeps
// open while this object is used. Reading goes forward only, passing over chunks by reading them
// where the file cannot seek, so that a pipe reads like a file. Errors follow File's convention:
// a short count or false, and the file's sticky Failed() with the system's Error().
class RiffFile {
 public:
  explicit RiffFile(File& file) : file_(&file) {}
  virtual ~RiffFile() = default;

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

  // Writes a chunk header from `chunk.id` and `chunk.size` (with "RIFF" and `chunk.formType`
  // when `riff` is set) and marks the chunk dirty.
  bool CreateChunk(ChunkInfo& chunk, bool riff);

  // Leaves a chunk. For a dirty chunk: writes its true size if it differs from the one in the
  // header (a seek back, which only a file being written allows), and a zero pad byte after
  // odd-sized data. For a chunk being read: moves forward past its data and pad byte. Fails if
  // a written chunk would not fit a 32-bit size field.
  bool Ascend(ChunkInfo& chunk);

  // Reads up to `byteCount` bytes; a short count means the end of the file or an error
  // (Failed()).
  std::size_t Read(void* destination, std::size_t byteCount);
  // Writes all `byteCount` bytes; false once any write has failed.
  bool Write(const void* source, std::size_t byteCount);
  // The next `byteCount` bytes where they are buffered, for Consume() (see File), or null.
  std::uint8_t* Peek(std::size_t byteCount) { return file_->Peek(byteCount); }
  std::uint8_t* PeekSome(std::size_t byteCount, std::size_t& available) {
    return file_->PeekSome(byteCount, available);
  }
  void Consume(std::size_t byteCount) { file_->Consume(byteCount); }
  // Room for `byteCount` bytes to be produced in place and then passed to Commit() (see File).
  std::uint8_t* WriteSpace(std::size_t byteCount) { return file_->WriteSpace(byteCount); }
  void Commit(std::size_t byteCount) { file_->Commit(byteCount); }

  std::uint64_t Position() const { return file_->Position(); }
  // True once the file itself failed (as opposed to holding something we do not accept).
  bool Failed() const { return file_->Failed(); }
  // The system's error of the first failure (see File).
  int Error() const { return file_->Error(); }

 private:
  // Reads one 8-byte chunk header. False at the end of the file or on an error.
  bool ReadHeader(std::uint32_t& id, std::uint64_t& size);

  File* file_;
};

}  // namespace riff

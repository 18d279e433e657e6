// Our RIFF layer, writing: the only code that writes chunk headers. It creates chunks and fixes
// their sizes on the way out. All arithmetic on sizes is 64-bit, so nothing wraps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file.h"
#include "riff.h"

namespace riff {

// Chunks written into a file that its owner created (File::Mode::kCreate) and keeps open while
// this object is used. Errors follow File's convention: false, and the file's sticky Failed()
// with the system's Error().
class RiffWriter {
 public:
  explicit RiffWriter(File& file) : file_(&file) {}
  virtual ~RiffWriter() = default;

  // Writes a chunk header from `chunk.id` and `chunk.size` (with "RIFF" and `chunk.formType`
  // when `riff` is set) and marks the chunk dirty.
  bool CreateChunk(ChunkInfo& chunk, bool riff);

  // Leaves a chunk written: writes its true size if it differs from the one in the header (a
  // seek back), and a zero pad byte after odd-sized data. Fails if the chunk would not fit a
  // 32-bit size field.
  bool Ascend(ChunkInfo& chunk);

  // Writes all `byteCount` bytes; false once any write has failed.
  bool Write(const void* source, std::size_t byteCount) { return file_->Write(source, byteCount); }
  // Room for `byteCount` bytes to be produced in place and then passed to Commit() (see File).
  std::uint8_t* WriteSpace(std::size_t byteCount) { return file_->WriteSpace(byteCount); }
  void Commit(std::size_t byteCount) { file_->Commit(byteCount); }

  std::uint64_t Position() const { return file_->Position(); }
  bool Failed() const { return file_->Failed(); }
  int Error() const { return file_->Error(); }

 private:
  File* file_;
};

}  // namespace riff

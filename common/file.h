// A binary file with a large buffer and a sticky error flag: the one place where the programs'
// bytes meet the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "aligned_buffer.h"

class File {
 public:
  // Large enough that a whole-disc conversion costs few system calls.
  static constexpr std::size_t kBufferSize = 256 * 1024;

  enum class Mode {
    kRead,    // existing file, reading only
    kCreate,  // created or emptied, writing (and seeking back to fix up headers)
  };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File();

  // Closes any open file first. Returns false when the file cannot be opened.
  bool Open(const std::string& path, Mode mode);

  // Reads up to `count` bytes. A short count means the end of the file or an error;
  // Failed() tells them apart.
  std::size_t Read(void* destination, std::size_t count);

  // Writes all `count` bytes into the buffer. Returns false once any write has failed.
  bool Write(const void* source, std::size_t count);

  // Moves `count` bytes forward: by seeking where the file allows it, else by reading and
  // discarding (a pipe). A seek may pass the end of the file; the next read then returns 0.
  // Returns false on an error, or when reading met the end first.
  bool Skip(std::uint64_t count);

  // Moves to an absolute offset (files opened with kCreate).
  bool SeekTo(std::uint64_t offset);

  // Byte offset of the next read or write, counted by this object.
  std::uint64_t Position() const { return position_; }

  // True once a read, write or seek has failed.
  bool Failed() const { return failed_; }

  bool IsOpen() const { return file_ != nullptr; }

  // Flushes and closes. Returns false when anything written may not have reached the file,
  // including an earlier failure. Closing a closed file returns true.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  AlignedBuffer buffer_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

/*
 * Wraps a stdio stream in a large buffer, its own byte count and a failure flag. Once the flag is
 * set, reads, writes and seeks do nothing until the next successful Open. Close reports the flag
 * but leaves it set.
 */
#include "file.h"

#include <algorithm>
#include <array>

#include "platform.h"

File::~File() { Close(); }

bool File::Open(const std::string& path, Mode mode) {
  // The result is dropped, so a caller that must know whether an earlier file was fully written
  // calls Close itself first.
  Close();
  file_ = platform::OpenFile(path, mode == Mode::kRead ? "rb" : "wb");
  if (file_ == nullptr) return false;
  buffer_ = AlignedBuffer(kBufferSize);
  // This must come before any transfer on the stream, and the buffer must outlive it, so Close
  // releases the buffer only after fclose.
  std::setvbuf(file_, reinterpret_cast<char*>(buffer_.data()), _IOFBF, kBufferSize);
  position_ = 0;
  failed_ = false;
  return true;
}

std::size_t File::Read(void* destination, std::size_t count) {
  if (file_ == nullptr || failed_) return 0;
  const std::size_t got = std::fread(destination, 1, count, file_);
  position_ += got;
  // A short count at the end of the file leaves the flag clear.
  if (got < count && std::ferror(file_) != 0) failed_ = true;
  return got;
}

bool File::Write(const void* source, std::size_t count) {
  if (file_ == nullptr || failed_) return false;
  const std::size_t put = std::fwrite(source, 1, count, file_);
  position_ += put;
  if (put != count) failed_ = true;
  return !failed_;
}

bool File::Skip(std::uint64_t count) {
  if (file_ == nullptr || failed_) return false;
  if (count == 0) return true;
  // A refused seek doesn't set the flag, so the reading below can still do the job.
  if (platform::SeekForward(file_, count)) {
    position_ += count;
    return true;
  }
  std::array<char, 4096> scratch;
  while (count > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
    const std::size_t got = Read(scratch.data(), want);
    count -= got;
    if (got < want) return false;
  }
  return true;
}

bool File::SeekTo(std::uint64_t offset) {
  if (file_ == nullptr || failed_) return false;
  if (!platform::SeekTo(file_, offset)) {
    failed_ = true;
    return false;
  }
  position_ = offset;
  return true;
}

bool File::Close() {
  if (file_ == nullptr) return true;
  bool ok = !failed_;
  // Both calls run even after an earlier failure, so the stream is closed in any case.
  if (std::fflush(file_) != 0) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  buffer_.Release();
  return ok;
}

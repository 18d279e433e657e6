#include "picked_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

std::size_t PickedFiles::Find(const std::string& path) const {
  for (std::size_t i = 0; i < Count(); ++i) {
    if (Path(i) == path) return i;
  }
  return Count();
}

ByteSource* PickedInputs::Open(const std::string& path, int& error) {
  const std::size_t file = files_.Find(path);
  if (file == files_.Count()) {
    error = ENOENT;
    return nullptr;
  }
  source_.Open(files_, file);
  return &source_;
}

void PickedSource::Open(PickedFiles& files, std::size_t file) {
  files_ = &files;
  file_ = file;
  if (buffer_.data() == nullptr) buffer_ = AlignedBuffer(kBufferSize);
  begin_ = 0;
  end_ = 0;
  position_ = 0;
  reached_ = 0;
  atEnd_ = false;
  error_ = 0;
}

bool PickedSource::Fill() {
  if (files_ == nullptr || atEnd_ || error_ != 0 || end_ == kBufferSize) return false;
  int error = 0;
  const std::int64_t n =
      files_->ReadAt(file_, reached_, buffer_.data() + end_, kBufferSize - end_, error);
  if (n < 0) {
    error_ = error != 0 ? error : EIO;
    return false;
  }
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  reached_ += static_cast<std::uint64_t>(n);
  return true;
}

std::size_t PickedSource::Read(void* destination, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t got = 0;
  while (got < count && error_ == 0) {
    if (begin_ == end_) {
      begin_ = 0;
      end_ = 0;
      if (!Fill()) break;
    }
    const std::size_t n = std::min(count - got, end_ - begin_);
    std::memcpy(out + got, buffer_.data() + begin_, n);
    Consume(n);
    got += n;
  }
  return got;
}

std::uint8_t* PickedSource::Peek(std::size_t count) {
  if (count == 0 || count > kBufferSize || Lookahead(count) < count) return nullptr;
  return buffer_.data() + begin_;
}

std::uint8_t* PickedSource::PeekSome(std::size_t count, std::size_t& available) {
  available = 0;
  if (count == 0 || error_ != 0) return nullptr;
  if (begin_ == end_) {
    begin_ = 0;
    end_ = 0;
    if (!Fill()) return nullptr;
  }
  available = std::min(count, end_ - begin_);
  return buffer_.data() + begin_;
}

std::size_t PickedSource::Lookahead(std::size_t count) {
  if (files_ == nullptr) return 0;
  count = std::min(count, kBufferSize);
  if (end_ - begin_ < count && begin_ > 0) {
    // The unread bytes to the front, so that what is still to come fits behind them.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < count && Fill()) {
  }
  return end_ - begin_;
}

bool PickedSource::Skip(std::uint64_t count) {
  if (error_ != 0) return false;
  const auto buffered = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
  Consume(buffered);
  count -= buffered;
  if (count == 0) return true;
  // Past the buffer: the next read starts there (past the end, it gives nothing).
  begin_ = 0;
  end_ = 0;
  reached_ += count;
  position_ += count;
  return true;
}

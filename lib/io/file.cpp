#include "file.h"

#include <algorithm>
#include <array>
#include <cstring>

File::~File() { Close(); }

void File::Fail() {
  failed_ = true;
  // The first error is the one that explains the rest.
  if (error_ == 0) error_ = platform::LastError();
}

bool File::Open(const std::string& path, Mode mode) {
  Close();
  switch (mode) {
    case Mode::kRead:
      file_ = platform::OpenRawForReading(path);
      break;
    case Mode::kCreate:
      file_ = platform::CreateRaw(path);
      break;
    case Mode::kCreateNew:
      file_ = platform::CreateRawNew(path);
      break;
  }
  if (file_ == -1) {
    error_ = platform::LastError();
    return false;
  }
  // From here on a new file is written like any other.
  Start(file_, mode == Mode::kCreateNew ? Mode::kCreate : mode);
  return true;
}

void File::Adopt(platform::RawFile file, Mode mode) {
  Close();
  Start(file, mode == Mode::kCreateNew ? Mode::kCreate : mode);
  pipeSize_ = platform::WidenPipe(file, bufferSize_);
}

void File::Start(platform::RawFile file, Mode mode) {
  file_ = file;
  mode_ = mode;
  error_ = 0;
  begin_ = 0;
  end_ = 0;
  position_ = 0;
  reached_ = 0;
  pipeSize_ = 0;
  atEnd_ = false;
  failed_ = false;
}

std::uint8_t* File::Buffer() {
  if (buffer_.data() == nullptr) buffer_ = AlignedBuffer(bufferSize_);
  return buffer_.data();
}

std::size_t File::ReadDirect(std::uint8_t* destination, std::size_t count) {
  std::size_t got = 0;
  while (got < count && !atEnd_) {
    const std::int64_t n = platform::ReadRaw(file_, destination + got, count - got);
    if (n < 0) {
      Fail();
      break;
    }
    if (n == 0) atEnd_ = true;
    got += static_cast<std::size_t>(n);
    reached_ += static_cast<std::uint64_t>(n);
  }
  return got;
}

std::size_t File::Read(void* destination, std::size_t count) {
  if (file_ == -1 || failed_ || mode_ != Mode::kRead) return 0;
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t got = 0;
  while (got < count) {
    if (begin_ < end_) {
      const std::size_t n = std::min(count - got, end_ - begin_);
      std::memcpy(out + got, buffer_.data() + begin_, n);
      begin_ += n;
      got += n;
      continue;
    }
    if (count - got >= kDirectSize) {
      got += ReadDirect(out + got, count - got);
      break;
    }
    if (atEnd_ || failed_) break;
    // One read of whatever the system has, up to a buffer full; short reads are fine here.
    const std::int64_t n = platform::ReadRaw(file_, Buffer(), bufferSize_);
    if (n < 0) Fail();
    if (n == 0) atEnd_ = true;
    if (n <= 0) break;
    reached_ += static_cast<std::uint64_t>(n);
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  position_ += got;
  return got;
}

std::uint8_t* File::Peek(std::size_t count) {
  if (file_ == -1 || failed_ || mode_ != Mode::kRead || count > bufferSize_) return nullptr;
  if (begin_ == end_ && !atEnd_) {
    const std::int64_t n = platform::ReadRaw(file_, Buffer(), bufferSize_);
    if (n < 0) Fail();
    if (n == 0) atEnd_ = true;
    if (n <= 0) return nullptr;
    reached_ += static_cast<std::uint64_t>(n);
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  return end_ - begin_ >= count ? buffer_.data() + begin_ : nullptr;
}

std::uint8_t* File::PeekSome(std::size_t count, std::size_t& available) {
  available = 0;
  if (count == 0 || Peek(1) == nullptr) return nullptr;
  available = std::min(count, end_ - begin_);
  return buffer_.data() + begin_;
}

std::size_t File::Lookahead(std::size_t count) {
  if (file_ == -1 || mode_ != Mode::kRead) return 0;
  count = std::min(count, bufferSize_);
  if (end_ - begin_ < count && begin_ > 0) {
    // The unread bytes to the front, so that what is still to come fits behind them.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < count && !atEnd_ && !failed_) {
    const std::int64_t n = platform::ReadRaw(file_, Buffer() + end_, bufferSize_ - end_);
    if (n < 0) Fail();
    if (n == 0) atEnd_ = true;
    if (n <= 0) break;
    reached_ += static_cast<std::uint64_t>(n);
    end_ += static_cast<std::size_t>(n);
  }
  return end_ - begin_;
}

void File::Consume(std::size_t count) {
  begin_ += count;
  position_ += count;
}

bool File::WriteDirect(const std::uint8_t* source, std::size_t count) {
  while (count > 0) {
    // Into a pipe, no more than it holds: a write that fills it and waits for room wakes the
    // reader for every piece that room is made for.
    const std::size_t block = pipeSize_ != 0 ? std::min(count, pipeSize_) : count;
    const std::int64_t n = platform::WriteRaw(file_, source, block);
    if (n <= 0) {
      Fail();
      return false;
    }
    source += n;
    count -= static_cast<std::size_t>(n);
    reached_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool File::Flush() {
  if (mode_ != Mode::kCreate || end_ == 0) return !failed_;
  const bool ok = !failed_ && WriteDirect(buffer_.data(), end_);
  end_ = 0;
  return ok;
}

bool File::Write(const void* source, std::size_t count) {
  if (file_ == -1 || failed_ || mode_ != Mode::kCreate) return false;
  const auto* in = static_cast<const std::uint8_t*>(source);
  while (count > 0) {
    if (end_ == 0 && count >= kDirectSize) {
      if (!WriteDirect(in, count)) return false;
      position_ += count;
      return true;
    }
    const std::size_t n = std::min(count, bufferSize_ - end_);
    std::memcpy(Buffer() + end_, in, n);
    end_ += n;
    position_ += n;
    in += n;
    count -= n;
    if (end_ == bufferSize_ && !Flush()) return false;
  }
  return true;
}

bool File::FlushToPage(std::size_t room) {
  // The bytes past the last page boundary of the file that the buffer reaches.
  const auto keep = static_cast<std::size_t>((reached_ + end_) % kPageSize);
  if (keep == end_ || bufferSize_ - keep < room) return Flush();
  if (failed_ || !WriteDirect(buffer_.data(), end_ - keep)) {
    end_ = 0;
    return false;
  }
  std::memmove(buffer_.data(), buffer_.data() + (end_ - keep), keep);
  end_ = keep;
  return true;
}

std::uint8_t* File::WriteSpace(std::size_t count) {
  if (file_ == -1 || failed_ || mode_ != Mode::kCreate || count > bufferSize_) return nullptr;
  if (bufferSize_ - end_ < count && !FlushToPage(count)) return nullptr;
  return Buffer() + end_;
}

void File::Commit(std::size_t count) {
  end_ += count;
  position_ += count;
}

bool File::Skip(std::uint64_t count) {
  if (file_ == -1 || failed_) return false;
  if (!Flush()) return false;
  // What is buffered for reading first; the system's position is just past it.
  const auto buffered =
      mode_ == Mode::kRead ? static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_))
                           : 0;
  begin_ += buffered;
  position_ += buffered;
  count -= buffered;
  if (count == 0) return true;
  if (platform::SeekRawForward(file_, count)) {
    position_ += count;
    reached_ += count;
    atEnd_ = false;
    return true;
  }
  // Bytes being written cannot be passed over by reading: the file would not be what was written.
  if (mode_ != Mode::kRead) {
    Fail();
    return false;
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
  if (file_ == -1 || failed_) return false;
  if (!Flush()) return false;
  begin_ = 0;
  end_ = 0;
  if (!platform::SeekRaw(file_, offset)) {
    Fail();
    return false;
  }
  position_ = offset;
  reached_ = offset;
  atEnd_ = false;
  return true;
}

bool File::TruncateAfterFailure(std::uint64_t length) {
  if (file_ == -1 || mode_ != Mode::kCreate || length > reached_) return false;
  end_ = 0;
  if (!platform::TruncateRaw(file_, length) || !platform::SeekRaw(file_, length)) {
    Fail();
    return false;
  }
  position_ = length;
  reached_ = length;
  failed_ = false;
  return true;
}

bool File::Close() {
  if (file_ == -1) return true;
  bool ok = Flush();
  if (!platform::CloseRaw(file_)) {
    if (error_ == 0) error_ = platform::LastError();
    ok = false;
  }
  file_ = -1;
  // The buffer stays for the next Open(): a program that reads many small files makes it once.
  begin_ = 0;
  end_ = 0;
  return ok;
}

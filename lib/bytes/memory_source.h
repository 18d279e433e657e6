// Bytes held in memory, read as a file of them would be read: for a caller that has the whole
// input at hand (a test, an example, a page that was handed a file's bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_source.h"

class MemorySource final : public ByteSource {
 public:
  // `bytes` must outlive the source. They are lent out in pieces of at most `pieceSize`, as a
  // file's buffer lends its blocks; readers may change the bytes they are lent in place.
  explicit MemorySource(std::span<std::uint8_t> bytes, std::size_t pieceSize = 256 * 1024)
      : bytes_(bytes), pieceSize_(pieceSize) {}

  std::size_t Read(void* destination, std::size_t count) override;
  std::uint8_t* Peek(std::size_t count) override;
  std::uint8_t* PeekSome(std::size_t count, std::size_t& available) override;
  void Consume(std::size_t count) override { position_ += count; }
  std::size_t Lookahead(std::size_t count) override;
  bool Skip(std::uint64_t count) override {
    position_ += count;
    return true;
  }

  std::size_t BufferSize() const override { return pieceSize_; }
  std::uint64_t Position() const override { return position_; }
  bool Failed() const override { return false; }
  int Error() const override { return 0; }

 private:
  // Bytes from the position to the end (none once a skip passed it).
  std::size_t Left() const {
    return position_ < bytes_.size() ? static_cast<std::size_t>(bytes_.size() - position_) : 0;
  }

  std::span<std::uint8_t> bytes_;
  std::size_t pieceSize_;
  std::uint64_t position_ = 0;
};

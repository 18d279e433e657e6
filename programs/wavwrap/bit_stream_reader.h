// Reads a file as a sequence of bits, most significant bit of every byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "aligned_buffer.h"
#include "file.h"

// Thrown by the reader when its file has no more bytes (and on every read after that).
class EOFBSException {
 public:
  virtual ~EOFBSException() = default;
};

class BitStreamReader {
 public:
  // A multiple of 7 bytes, so that refills fall between groups and every word but the stream's
  // last few goes through the fast path; and of the page size, for the system's copy.
  static constexpr std::int32_t kDefaultBufferSize = 7 * 32 * 1024;

  explicit BitStreamReader(std::int32_t bufferSize = kDefaultBufferSize);
  BitStreamReader(const BitStreamReader&) = delete;
  BitStreamReader& operator=(const BitStreamReader&) = delete;
  virtual ~BitStreamReader();

  // Closes any open file, then opens `path` for reading. False if it cannot be opened.
  bool Open(const std::string& path);
  void Close();

  // The next bit, 0 or 1. Throws EOFBSException at the end of the file.
  int ReadBit();
  // The next `n` bits, the first read most significant; 0 without reading when n <= 0.
  // Bits read before an EOFBSException are lost.
  int ReadBits(int n);

  // Reads the first buffer full now, before any bit is asked for, so that a caller learns
  // whether the file gives bytes at all (or proves empty) before it makes anything of them; the
  // bits then come from those same bytes. Returns false when that read failed (Failed()). Only
  // right after Open(); elsewhere it does nothing and returns !Failed().
  bool ReadAhead();

  // True when the stream ended because reading failed, not because the file ended. Sticky.
  bool Failed() const { return readFailed_; }

  // For the word unpacker's fast path: when the next bit is the top bit of a byte, points `data`
  // at that byte and returns how many whole bytes are buffered from there; otherwise returns 0.
  std::size_t AlignedBytes(const std::uint8_t*& data) const;
  // Marks `count` of the bytes returned by AlignedBytes() as read.
  void ConsumeBytes(std::size_t count);

 private:
  void Refill();

  File file_;
  std::int32_t bitIndex_ = -1;  // next bit in buffer_[byteIndex_]; -1 once that byte is used up
  std::int32_t byteIndex_ = 0;
  std::int32_t validLength_;  // bytes in the buffer, and the size of every refill
  AlignedBuffer buffer_;
  bool readFailed_ = false;
};

// Bytes read forward from wherever they are (a file, a pipe, memory), with the buffer they sit in
// lent to readers that use them in place. The readers of the containers that carry a stream
// (RIFF and WAVE, FLAC) read through this, so that they serve a file and memory alike.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Reads up to `count` bytes. A short count means the end of the bytes or an error; Failed()
  // tells them apart.
  virtual std::size_t Read(void* destination, std::size_t count) = 0;

  // The next `count` bytes (at most BufferSize()) in one piece, to be passed to Consume() once
  // used; or null when they are not there in one piece (near the end, after an error): Read()
  // then copies them.
  virtual std::uint8_t* Peek(std::size_t count) = 0;
  // Up to `count` of the next bytes, as many as lie in one piece, their number in `available`;
  // null with 0 at the end or after an error. Consume() then marks what was used.
  virtual std::uint8_t* PeekSome(std::size_t count, std::size_t& available) = 0;
  // Marks `count` of the bytes that Peek() or PeekSome() gave as read.
  virtual void Consume(std::size_t count) = 0;
  // Makes `count` bytes (at most BufferSize()) ready without moving the position, or as many as
  // there are before the end or an error, and returns how many are ready; Peek() of that many
  // then gives them. So the first bytes can tell what kind of input this is and still be read
  // once by whoever reads it next.
  virtual std::size_t Lookahead(std::size_t count) = 0;
  // Moves `count` bytes forward. A move past the end of something that has an end (a file, a
  // block of memory) succeeds, and the next read returns 0; where the bytes can only be read
  // (a pipe), meeting the end first is a failure. False on an error.
  virtual bool Skip(std::uint64_t count) = 0;

  // The largest piece that Peek() and Lookahead() give.
  virtual std::size_t BufferSize() const = 0;
  // Byte offset of the next read, from the first byte.
  virtual std::uint64_t Position() const = 0;
  // True once reading failed (as opposed to meeting the end).
  virtual bool Failed() const = 0;
  // The system's error code of that failure, 0 when there is none.
  virtual int Error() const = 0;
};

// MD5 (RFC 1321), for the signature a WavPack file may carry of its samples: libwavpack stores
// and reads it, but leaves checking it to whoever decodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class Md5Hasher {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  // Adds `count` bytes to the message.
  void Update(const std::uint8_t* bytes, std::size_t count);
  // The digest of the message so far; the object then starts a new message.
  Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingCount_ = 0;
  std::uint64_t length_ = 0;  // bytes
};

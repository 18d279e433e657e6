// MD5 (RFC 1321), for the signature that a FLAC or WavPack file carries of its samples. Pure
// code: bytes in, sixteen bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class Md5Sum {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  // Adds the next bytes of the message, in pieces of any size.
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of every byte added, in the order RFC 1321 writes it. Update() must not follow.
  Digest Finish();

  // The digest of `bytes` alone.
  static Digest Of(std::span<const std::uint8_t> bytes);

 private:
  // Takes `count` whole blocks of 64 bytes from `p` into the state.
  void Blocks(const std::uint8_t* p, std::size_t count);

  std::array<std::uint32_t, 4> state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<std::uint8_t, 64> pending_{};  // the bytes of a block not yet whole
  std::size_t pendingBytes_ = 0;
  std::uint64_t length_ = 0;  // bytes added so far
};

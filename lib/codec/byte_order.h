// Byte order, for the code of this folder: big-endian 64-bit loads and stores, which compilers
// turn into one move and one byte swap, and 16-bit samples swapped in place.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_MSC_VER) && !defined(__clang__)
#include <stdlib.h>
#endif

namespace codec {

constexpr std::uint16_t ByteSwap16(std::uint16_t v) {
  return static_cast<std::uint16_t>(v << 8 | v >> 8);
}

// One instruction where the compiler has one.
inline std::uint64_t ByteSwap64(std::uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(v);
#elif defined(_MSC_VER)
  return _byteswap_uint64(v);
#else
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i, v >>= 8) r = r << 8 | (v & 0xFF);
  return r;
#endif
}

// Between the machine's byte order and big-endian, either way.
inline std::uint64_t BigEndian64(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
  return v;
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return BigEndian64(v);
}

inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t v) {
  v = BigEndian64(v);
  std::memcpy(p, &v, sizeof v);
}

// The two bytes of each of `count` samples swapped, in place.
inline void SwapSampleBytes(std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(ByteSwap16(static_cast<std::uint16_t>(samples[i])));
  }
}

}  // namespace codec

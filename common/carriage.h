// The 14-bit carriage, as pure functions: no files, no printing.
//
// A stream is read most significant bit first; every 14 bits form a word, and every word becomes
// one 16-bit sample whose bits 15 and 14 repeat bit 13. Seven stream bytes are exactly four
// samples, which is the group the fast paths work on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace carriage {

inline constexpr std::size_t kGroupBytes = 7;
inline constexpr std::size_t kGroupSamples = 4;
inline constexpr int kWordBits = 14;

// The sample that carries a 14-bit word (bits above 13 of `word` are ignored).
constexpr std::int16_t WidenWord(std::uint32_t word) {
  const std::uint32_t w = word & 0x3FFF;
  return static_cast<std::int16_t>((w & 0x2000) != 0 ? (w | 0xC000) : w);
}

// Turns `groups` groups of 7 stream bytes into 4 samples each.
void UnpackGroups(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples);

// Turns `groups` groups of 4 samples into 7 stream bytes each; bits 15 and 14 are ignored.
void PackGroups(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream);

// Samples are stored little-endian in a WAVE file; these convert in place between that order and
// the machine's (nothing to do on a little-endian machine).
inline void SamplesToLittleEndian(std::int16_t* samples, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v << 8 | v >> 8));
    }
  } else {
    (void)samples;
    (void)count;
  }
}
inline void SamplesFromLittleEndian(std::int16_t* samples, std::size_t count) {
  SamplesToLittleEndian(samples, count);
}

}  // namespace carriage

// The 14-bit carriage, as pure functions: no files, no printing.
//
// A stream is read most significant bit first; every 14 bits form a word, and every word becomes
// one 16-bit sample whose bits 15 and 14 repeat bit 13. Seven stream bytes are exactly four
// samples, which is the group the fast paths work on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_order.h"
#include "cpu_features.h"  // CODEC_X86_64: whether the SSSE3 and AVX2 kernels are built

namespace carriage {

inline constexpr std::size_t kGroupBytes = 7;
inline constexpr std::size_t kGroupSamples = 4;
inline constexpr int kWordBits = 14;

// The sample that carries a 14-bit word (bits above 13 of `word` are ignored).
constexpr std::int16_t WidenWord(std::uint32_t word) {
  const std::uint32_t w = word & 0x3FFF;
  return static_cast<std::int16_t>((w & 0x2000) != 0 ? (w | 0xC000) : w);
}

// Turns `groups` groups of 7 stream bytes into 4 samples each, with the kernel that
// CurrentKernel() names. The two areas must not overlap.
void UnpackGroups(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples);

// Turns `groups` groups of 4 samples into 7 stream bytes each; bits 15 and 14 are ignored.
// The two areas must not overlap.
void PackGroups(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream);

// The variants behind UnpackGroups and PackGroups. All give the same bytes and touch nothing
// outside the groups they are given; they differ only in speed. A SIMD variant may only be
// called when its Kernel entry says the CPU supports it.
using UnpackGroupsFn = void (*)(const std::uint8_t* stream, std::size_t groups,
                                std::int16_t* samples);
using PackGroupsFn = void (*)(const std::int16_t* samples, std::size_t groups,
                              std::uint8_t* stream);

// A byte at a time: the plainest form, in every build.
void UnpackGroupsScalar(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples);
void PackGroupsScalar(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream);
// One 64-bit load or store per group: the fast portable form, in every build.
void UnpackGroupsScalar64(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples);
void PackGroupsScalar64(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream);
#if CODEC_X86_64
// Two groups per 16-byte vector (SSSE3), and four per 32-byte vector (AVX2).
void UnpackGroupsSsse3(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples);
void PackGroupsSsse3(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream);
void UnpackGroupsAvx2(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples);
void PackGroupsAvx2(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream);
#endif

struct Kernel {
  const char* name;  // "scalar", "scalar64", "ssse3", "avx2"
  UnpackGroupsFn unpack;
  PackGroupsFn pack;
  bool supported;  // whether this CPU (and its operating system) runs it
};

// Every variant in this build, slowest first, including those this CPU cannot run.
std::span<const Kernel> Kernels();

// The fastest variant this CPU supports, found once, at the first call.
const Kernel& BestKernel();

// The variant that UnpackGroups and PackGroups use: BestKernel() unless UseKernel() chose
// another.
const Kernel& CurrentKernel();

// For tests and benchmarks: makes UnpackGroups and PackGroups use `kernel`, which must be
// supported. Not thread-safe; the programs never call it.
void UseKernel(const Kernel& kernel);

// Samples are stored little-endian in a WAVE file; these convert in place between that order and
// the machine's (nothing to do on a little-endian machine).
inline void SamplesToLittleEndian(std::int16_t* samples, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    codec::SwapSampleBytes(samples, count);
  } else {
    (void)samples;
    (void)count;
  }
}
inline void SamplesFromLittleEndian(std::int16_t* samples, std::size_t count) {
  SamplesToLittleEndian(samples, count);
}

}  // namespace carriage

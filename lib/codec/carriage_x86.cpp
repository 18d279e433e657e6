// The SSSE3 and AVX2 kernels. They are compiled for those instruction sets function by function
// (GCC and Clang need the target attribute; MSVC takes the intrinsics as they are), so the rest
// of the program stays baseline x86-64 and runs on any such CPU; carriage.cpp only hands these
// over when the CPU has them.
//
// Unpacking. Word k of a group starts at bit 14k: in byte j = 0, 1, 3, 5 at bit offset
// o = 0, 6, 4, 2 from the top. The 16 bits from its top are (bytes j, j+1 as a big-endian word)
// << o, OR'ed with byte j+2 >> (8 - o); with m = 2^o the first is the low half of a 16-bit
// multiply by m and the second the high half of (byte j+2 << 8) times m, so one multiplier per
// lane does both variable shifts. An arithmetic shift right by 2 then leaves the word with bit
// 13 copied into bits 15 and 14.
//
// Packing. With t = sample << 2 (the word in the top 14 bits), the word's place in the 24 bits
// of bytes j, j+1, j+2 is t << (8 - o): the high half of t * 2^(8-o) is byte j and the low half
// bytes j+1 and j+2. Two byte shuffles gather those halves into the seven bytes, and each byte
// is the OR of at most two of them.
#include "carriage.h"
#include "cpu_features.h"

#if CODEC_X86_64

#include <immintrin.h>

#include <cstring>

namespace carriage {

namespace {

// Two groups (14 bytes, in a 16-byte vector) to eight samples.
CODEC_TARGET("ssse3") inline __m128i UnpackTwoGroups(__m128i in) {
  const __m128i words = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 6, 5, 8, 7, 9, 8, 11, 10, 13, 12);
  const __m128i spills =
      _mm_setr_epi8(-1, -1, -1, 3, -1, 5, -1, -1, -1, -1, -1, 10, -1, 12, -1, -1);
  const __m128i shifts = _mm_setr_epi16(1, 64, 16, 4, 1, 64, 16, 4);
  const __m128i top = _mm_or_si128(_mm_mullo_epi16(_mm_shuffle_epi8(in, words), shifts),
                                   _mm_mulhi_epu16(_mm_shuffle_epi8(in, spills), shifts));
  return _mm_srai_epi16(top, 2);
}

// Eight samples to two groups, in the first 14 bytes of the result (the other two are zero).
CODEC_TARGET("ssse3") inline __m128i PackTwoGroups(__m128i samples) {
  const __m128i shifts = _mm_setr_epi16(256, 4, 16, 64, 256, 4, 16, 64);
  const __m128i lows = _mm_setr_epi8(-1, 1, 3, 2, 5, 4, 7, -1, 9, 11, 10, 13, 12, 15, -1, -1);
  const __m128i highs = _mm_setr_epi8(0, 2, -1, 4, -1, 6, -1, 8, 10, -1, 12, -1, 14, -1, -1, -1);
  const __m128i top = _mm_slli_epi16(samples, 2);
  return _mm_or_si128(_mm_shuffle_epi8(_mm_mullo_epi16(top, shifts), lows),
                      _mm_shuffle_epi8(_mm_mulhi_epu16(top, shifts), highs));
}

CODEC_TARGET("avx2") inline __m256i UnpackFourGroups(__m256i in) {
  const __m256i words = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 6, 5, 8, 7, 9, 8, 11, 10, 13, 12,  //
                                         1, 0, 2, 1, 4, 3, 6, 5, 8, 7, 9, 8, 11, 10, 13, 12);
  const __m256i spills =
      _mm256_setr_epi8(-1, -1, -1, 3, -1, 5, -1, -1, -1, -1, -1, 10, -1, 12, -1, -1,  //
                       -1, -1, -1, 3, -1, 5, -1, -1, -1, -1, -1, 10, -1, 12, -1, -1);
  const __m256i shifts = _mm256_setr_epi16(1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4);
  const __m256i top = _mm256_or_si256(_mm256_mullo_epi16(_mm256_shuffle_epi8(in, words), shifts),
                                      _mm256_mulhi_epu16(_mm256_shuffle_epi8(in, spills), shifts));
  return _mm256_srai_epi16(top, 2);
}

CODEC_TARGET("avx2") inline __m256i PackFourGroups(__m256i samples) {
  const __m256i shifts =
      _mm256_setr_epi16(256, 4, 16, 64, 256, 4, 16, 64, 256, 4, 16, 64, 256, 4, 16, 64);
  const __m256i lows = _mm256_setr_epi8(-1, 1, 3, 2, 5, 4, 7, -1, 9, 11, 10, 13, 12, 15, -1, -1,  //
                                        -1, 1, 3, 2, 5, 4, 7, -1, 9, 11, 10, 13, 12, 15, -1, -1);
  const __m256i highs =
      _mm256_setr_epi8(0, 2, -1, 4, -1, 6, -1, 8, 10, -1, 12, -1, 14, -1, -1, -1,  //
                       0, 2, -1, 4, -1, 6, -1, 8, 10, -1, 12, -1, 14, -1, -1, -1);
  const __m256i top = _mm256_slli_epi16(samples, 2);
  return _mm256_or_si256(_mm256_shuffle_epi8(_mm256_mullo_epi16(top, shifts), lows),
                         _mm256_shuffle_epi8(_mm256_mulhi_epu16(top, shifts), highs));
}

__m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// A vector load reads 16 bytes for 14, and a vector store writes 16 for 14, so the vector loops
// stop while a third group remains; the last one or two groups go through a local vector.
CODEC_TARGET("ssse3")
void UnpackLastGroups(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  alignas(16) std::uint8_t in[16] = {};
  alignas(16) std::int16_t out[8];
  if (groups == 2) {
    std::memcpy(in, stream, 14);
  } else if (groups == 1) {
    std::memcpy(in, stream, 7);
  } else {
    return;
  }
  Store128(out, UnpackTwoGroups(Load128(in)));
  std::memcpy(samples, out, groups == 2 ? 16 : 8);
}

CODEC_TARGET("ssse3")
void PackLastGroups(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  alignas(16) std::int16_t in[8] = {};
  alignas(16) std::uint8_t out[16];
  if (groups == 2) {
    std::memcpy(in, samples, 16);
  } else if (groups == 1) {
    std::memcpy(in, samples, 8);
  } else {
    return;
  }
  Store128(out, PackTwoGroups(Load128(in)));
  std::memcpy(stream, out, groups == 2 ? 14 : 7);
}

}  // namespace

CODEC_TARGET("ssse3")
void UnpackGroupsSsse3(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  for (; groups >= 3; groups -= 2, stream += 14, samples += 8) {
    Store128(samples, UnpackTwoGroups(Load128(stream)));
  }
  UnpackLastGroups(stream, groups, samples);
}

CODEC_TARGET("ssse3")
void PackGroupsSsse3(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  for (; groups >= 3; groups -= 2, stream += 14, samples += 8) {
    Store128(stream, PackTwoGroups(Load128(samples)));
  }
  PackLastGroups(samples, groups, stream);
}

CODEC_TARGET("avx2")
void UnpackGroupsAvx2(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  // Each 128-bit lane takes two groups of its own: bytes 0 to 15 and 14 to 29.
  for (; groups >= 5; groups -= 4, stream += 28, samples += 16) {
    const __m256i in =
        _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(stream)), Load128(stream + 14), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples), UnpackFourGroups(in));
  }
  for (; groups >= 3; groups -= 2, stream += 14, samples += 8) {
    Store128(samples, UnpackTwoGroups(Load128(stream)));
  }
  UnpackLastGroups(stream, groups, samples);
}

CODEC_TARGET("avx2")
void PackGroupsAvx2(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  for (; groups >= 5; groups -= 4, stream += 28, samples += 16) {
    const __m256i out =
        PackFourGroups(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples)));
    // In this order, the second store replaces the two spare bytes of the first.
    Store128(stream, _mm256_castsi256_si128(out));
    Store128(stream + 14, _mm256_extracti128_si256(out, 1));
  }
  for (; groups >= 3; groups -= 2, stream += 14, samples += 8) {
    Store128(stream, PackTwoGroups(Load128(samples)));
  }
  PackLastGroups(samples, groups, stream);
}

}  // namespace carriage

#endif

#include "dts_sync_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "cpu_features.h"
#include "dts_form.h"
#include "dts_sync_search_simd128.h"

#if CODEC_X86_64
#include <immintrin.h>
#endif

namespace dts::detail {

namespace {

// The first two bytes of the sync word in each form.
constexpr std::array<std::array<std::uint8_t, 2>, 4> kSyncStarts = {
    {{0x7F, 0xFE}, {0xFE, 0x7F}, {0x1F, 0xFF}, {0xFF, 0x1F}}};

bool SyncStartAt(const std::uint8_t* p, unsigned forms) {
  return std::any_of(kAllForms.begin(), kAllForms.end(), [&](Form form) {
    const auto& pair = kSyncStarts[static_cast<std::size_t>(form)];
    return (forms & FormBit(form)) != 0 && p[0] == pair[0] && p[1] == pair[1];
  });
}

// A burst preamble's sync words in either byte order, as they lie in memory.
constexpr std::array<std::uint8_t, 4> kBurstSyncLittle = {0x72, 0xF8, 0x1F, 0x4E};
constexpr std::array<std::uint8_t, 4> kBurstSyncBig = {0xF8, 0x72, 0x4E, 0x1F};

bool BurstSyncAt(const std::uint8_t* p) {
  return std::equal(kBurstSyncLittle.begin(), kBurstSyncLittle.end(), p) ||
         std::equal(kBurstSyncBig.begin(), kBurstSyncBig.end(), p);
}

#if CODEC_X86_64
// Positions among 16 from `p` where the two bytes a, b may start a sync word: all four pairs
// have a | b = FF, and a ^ b = 81 (7F FE, FE 7F) or E0 (1F FF, FF 1F). Few other pairs pass, so
// one test stands for the four forms.
inline unsigned MaybeSyncStarts(const std::uint8_t* p) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i ones = _mm_cmpeq_epi8(_mm_or_si128(a, b), _mm_set1_epi8(-1));
  const __m128i x = _mm_xor_si128(a, b);
  const __m128i apart = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0x81))),
                                     _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xE0))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ones, apart)));
}

// The first position in [i, to) where a searched form's sync word may start, 32 at a time; `i`
// is left where fewer than 32 remain when there is none.
std::size_t FindSyncStartSse2(const std::uint8_t* w, std::size_t& i, std::size_t to,
                              unsigned forms) {
  for (; i + 32 <= to; i += 32) {
    std::uint32_t mask = MaybeSyncStarts(w + i) | MaybeSyncStarts(w + i + 16) << 16;
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (SyncStartAt(w + at, forms)) return at;
    }
  }
  return to;
}

// The same test on 32 positions.
CODEC_TARGET("avx2") inline std::uint32_t MaybeSyncStarts32(const std::uint8_t* p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i ones = _mm256_cmpeq_epi8(_mm256_or_si256(a, b), _mm256_set1_epi8(-1));
  const __m256i x = _mm256_xor_si256(a, b);
  const __m256i apart =
      _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0x81))),
                      _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xE0))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(ones, apart)));
}

// 64 positions at a time, as FindSyncStartSse2.
CODEC_TARGET("avx2")
std::size_t FindSyncStartAvx2(const std::uint8_t* w, std::size_t& i, std::size_t to,
                              unsigned forms) {
  for (; i + 64 <= to; i += 64) {
    const std::uint64_t low = MaybeSyncStarts32(w + i);
    const std::uint64_t high = MaybeSyncStarts32(w + i + 32);
    for (std::uint64_t mask = low | high << 32; mask != 0; mask &= mask - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (SyncStartAt(w + at, forms)) return at;
    }
  }
  return to;
}

// Positions among 32 from `p` where Pa stands in either byte order (72 F8, F8 72).
CODEC_TARGET("avx2") inline std::uint32_t BurstSyncStarts32(const std::uint8_t* p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i low = _mm256_set1_epi8(0x72);
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0xF8));
  const __m256i pair =
      _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, low), _mm256_cmpeq_epi8(b, high)),
                      _mm256_and_si256(_mm256_cmpeq_epi8(a, high), _mm256_cmpeq_epi8(b, low)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(pair));
}

// The first position in [i, to) where a burst's sync words stand, 64 positions at a time; `i` is
// left where fewer than 64 remain when there is none.
CODEC_TARGET("avx2")
std::size_t FindBurstSyncAvx2(const std::uint8_t* w, std::size_t& i, std::size_t to) {
  for (; i + 64 <= to; i += 64) {
    const std::uint64_t low = BurstSyncStarts32(w + i);
    const std::uint64_t high = BurstSyncStarts32(w + i + 32);
    for (std::uint64_t mask = low | high << 32; mask != 0; mask &= mask - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (BurstSyncAt(w + at)) return at;
    }
  }
  return to;
}

// The first byte that is not 0 in [i, to), 64 at a time; `i` is left where fewer than 64 remain
// when there is none.
CODEC_TARGET("avx2")
std::size_t SkipZerosAvx2(const std::uint8_t* w, std::size_t& i, std::size_t to) {
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 64 <= to; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 32));
    const __m256i any = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(any, any) != 0) continue;
    const std::uint64_t low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)));
    const std::uint64_t high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
    return i + static_cast<std::size_t>(std::countr_one(low | high << 32));
  }
  return to;
}
#endif

}  // namespace

std::size_t FindSyncStart(const std::uint8_t* w, std::size_t from, std::size_t to, unsigned forms) {
  std::size_t i = from;
#if CODEC_X86_64
  static const bool avx2 = codec::CpuHasAvx2();
  if (avx2) {
    const std::size_t at = FindSyncStartAvx2(w, i, to, forms);
    if (at != to) return at;
  }
  const std::size_t at = FindSyncStartSse2(w, i, to, forms);
  if (at != to) return at;
#endif
#if CODEC_WASM_SIMD128
  for (std::size_t at = 0; (at = FindMaybeSyncStartSimd128(w, i, to)) != to; i = at + 1) {
    if (SyncStartAt(w + at, forms)) return at;
  }
#endif
  for (; i < to; ++i) {
    if (SyncStartAt(w + i, forms)) return i;
  }
  return to;
}

std::size_t FindBytePair(const std::uint8_t* w, std::size_t from, std::size_t to, std::uint8_t a,
                         std::uint8_t b) {
  std::size_t i = from;
#if CODEC_X86_64
  // 16 positions at a time: where a byte is `a` and the next `b`, or the other way round.
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  for (; i + 16 <= to; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + 1));
    const __m128i pair = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb)),
                                      _mm_and_si128(_mm_cmpeq_epi8(x, vb), _mm_cmpeq_epi8(y, va)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(pair));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < to; ++i) {
    if ((w[i] == a && w[i + 1] == b) || (w[i] == b && w[i + 1] == a)) return i;
  }
  return to;
}

std::size_t FindBurstSync(const std::uint8_t* w, std::size_t from, std::size_t to) {
  // Where a capture's next burst mostly is: right after the zeros of the last one's period.
  if (from < to && BurstSyncAt(w + from)) return from;
  std::size_t i = from;
#if CODEC_X86_64
  static const bool avx2 = codec::CpuHasAvx2();
  if (avx2) {
    const std::size_t at = FindBurstSyncAvx2(w, i, to);
    if (at != to) return at;
  }
#endif
  // Pa by the pair search (SSE2 where there is one), then Pb.
  for (; i < to; ++i) {
    i = FindBytePair(w, i, to, kBurstSyncLittle[0], kBurstSyncLittle[1]);
    if (i == to || BurstSyncAt(w + i)) return i;
  }
  return to;
}

std::size_t SkipZeros(const std::uint8_t* w, std::size_t from, std::size_t to) {
  std::size_t i = from;
#if CODEC_X86_64
  static const bool avx2 = codec::CpuHasAvx2();
  if (avx2) {
    const std::size_t at = SkipZerosAvx2(w, i, to);
    if (at != to) return at;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= to; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)));
    if (zeros != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(zeros));
  }
#endif
  for (; i + 8 <= to; i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, w + i, sizeof v);
    if (v != 0) break;
  }
  while (i < to && w[i] == 0) ++i;
  return i;
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < 64; k += 8) {
      std::uint64_t v = 0;
      std::memcpy(&v, p + i + k, sizeof v);
      any |= v;
    }
    if (any != 0) return false;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, p + i, sizeof v);
    if (v != 0) return false;
  }
  for (; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace dts::detail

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

// What a position must hold in each form, beyond the first two bytes of the sync word that the
// first test looks for: the sync word's other bytes, in a 14-bit form the top six bits of its
// last byte, and where the header's sample rate code lies (4 bits from bit `rateShift` of byte
// `rateAt`: bits 66..69 of the stream).
struct SyncPattern {
  std::array<std::uint8_t, 4> bytes;
  int fifth;  // the byte whose top six bits end a 14-bit sync word (07 Fx); 0 in a 16-bit form
  int rateAt;
  int rateShift;
};

constexpr std::array<SyncPattern, 4> kPatterns = {{
    {{0x7F, 0xFE, 0x80, 0x01}, 0, 8, 2},  // 16be
    {{0xFE, 0x7F, 0x01, 0x80}, 0, 9, 2},  // 16le: the stream's byte 8 is the word's second byte
    {{0x1F, 0xFF, 0xE8, 0x00}, 4, 9, 0},  // 14be: the last 4 bits of word 4, its second byte
    {{0xFF, 0x1F, 0x00, 0xE8}, 5, 8, 0},  // 14le: the same in its first byte
}};

// The sample rate codes that stand for a frequency (1, 2, 3, 6, 7, 8, 11, 12, 13), one bit each:
// the header parser refuses the others.
constexpr unsigned kRateCodes = 0x39CE;

int RateCode(const SyncPattern& s, const std::uint8_t* p) {
  return p[s.rateAt] >> s.rateShift & 0xF;
}

bool SyncWordAt(const std::uint8_t* p, unsigned forms) {
  return std::any_of(kAllForms.begin(), kAllForms.end(), [&](Form form) {
    const SyncPattern& s = kPatterns[static_cast<std::size_t>(form)];
    return (forms & FormBit(form)) != 0 && SyncAt(form, p) &&
           (kRateCodes >> RateCode(s, p) & 1U) != 0;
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

inline __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Is16(__m128i v, std::uint8_t byte) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
}

// Bytes of `v` (each 0..15) that are `from` .. `from` + 2 (SSE2 has no table look-up of bytes).
inline __m128i InRange16(__m128i v, int from) {
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(from - 1))),
                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(from + 3))));
}

// Of those 16 positions, the ones where a searched form's sync word stands whole, followed by a
// sample rate code that stands for a frequency.
unsigned SyncWords16(const std::uint8_t* p, unsigned forms) {
  const __m128i first = Load16(p);
  const __m128i second = Load16(p + 1);
  unsigned found = 0;
  for (const Form form : kAllForms) {
    if ((forms & FormBit(form)) == 0) continue;
    const SyncPattern& s = kPatterns[static_cast<std::size_t>(form)];
    __m128i m = _mm_and_si128(Is16(first, s.bytes[0]), Is16(second, s.bytes[1]));
    if (_mm_movemask_epi8(m) == 0) continue;
    m = _mm_and_si128(
        m, _mm_and_si128(Is16(Load16(p + 2), s.bytes[2]), Is16(Load16(p + 3), s.bytes[3])));
    if (s.fifth != 0) {
      m = _mm_and_si128(m, Is16(_mm_and_si128(Load16(p + s.fifth), _mm_set1_epi8(-4)), 0x04));
    }
    const __m128i code = _mm_and_si128(
        _mm_srl_epi16(Load16(p + s.rateAt), _mm_cvtsi32_si128(s.rateShift)), _mm_set1_epi8(0x0F));
    const __m128i rate =
        _mm_or_si128(_mm_or_si128(InRange16(code, 1), InRange16(code, 6)), InRange16(code, 11));
    found |= static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(m, rate)));
  }
  return found;
}

// From `from` on, 64 positions at a time while 64 remain before `to`: the positions SyncWords16
// finds go to `found`, up to where it says the scan stops; returns where it stopped. The first
// test alone where it finds nothing, as almost everywhere.
std::size_t ScanSse2(const std::uint8_t* w, std::size_t from, std::size_t to, unsigned forms,
                     SyncPositions& found) {
  std::size_t at = from;
  for (std::size_t end = to; at + 64 <= end; at += 64) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      if (MaybeSyncStarts(w + at + 16 * k) != 0) {
        bits |= static_cast<std::uint64_t>(SyncWords16(w + at + 16 * k, forms)) << (16 * k);
      }
    }
    if (bits != 0) end = found.Add(at, bits, to);
  }
  return at;
}

CODEC_TARGET("avx2") inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The first test on 32 positions, `a` and `b` the 32 bytes from a position and from the next.
CODEC_TARGET("avx2") inline std::uint32_t MaybeSyncStarts32(__m256i a, __m256i b) {
  const __m256i ones = _mm256_cmpeq_epi8(_mm256_or_si256(a, b), _mm256_set1_epi8(-1));
  const __m256i x = _mm256_xor_si256(a, b);
  const __m256i apart =
      _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0x81))),
                      _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xE0))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(ones, apart)));
}

CODEC_TARGET("avx2") inline __m256i Is32(__m256i v, std::uint8_t byte) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(byte)));
}

// Of the 32 positions from `p` (`first` the 32 bytes there), those where form F's sync word
// stands whole, followed by a sample rate code that stands for a frequency (looked up in a
// table). The form is a constant, so that each byte is compared with a constant vector.
template <Form F>
CODEC_TARGET("avx2")
inline std::uint32_t FormWords32(const std::uint8_t* p, __m256i first) {
  constexpr SyncPattern s = kPatterns[static_cast<std::size_t>(F)];
  const __m256i rates =
      _mm256_setr_epi8(0, -1, -1, -1, 0, 0, -1, -1, -1, 0, 0, -1, -1, -1, 0, 0,  //
                       0, -1, -1, -1, 0, 0, -1, -1, -1, 0, 0, -1, -1, -1, 0, 0);
  __m256i m = _mm256_and_si256(Is32(first, s.bytes[0]), Is32(Load32(p + 1), s.bytes[1]));
  m = _mm256_and_si256(
      m, _mm256_and_si256(Is32(Load32(p + 2), s.bytes[2]), Is32(Load32(p + 3), s.bytes[3])));
  if constexpr (s.fifth != 0) {
    m = _mm256_and_si256(m,
                         Is32(_mm256_and_si256(Load32(p + s.fifth), _mm256_set1_epi8(-4)), 0x04));
  }
  const __m256i code = _mm256_and_si256(_mm256_srli_epi16(Load32(p + s.rateAt), s.rateShift),
                                        _mm256_set1_epi8(0x0F));
  m = _mm256_and_si256(m, _mm256_shuffle_epi8(rates, code));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// Form F's sync words among the 32 positions from `p`, when F is searched and its first byte
// stands at a position the first test found (`maybe`); otherwise none, at the cost of one
// compare.
template <Form F>
CODEC_TARGET("avx2")
inline std::uint32_t
    FormWordsIf32(const std::uint8_t* p, __m256i first, std::uint32_t maybe, unsigned forms) {
  const std::uint8_t start = kPatterns[static_cast<std::size_t>(F)].bytes[0];
  if ((forms & FormBit(F)) == 0 ||
      (static_cast<std::uint32_t>(_mm256_movemask_epi8(Is32(first, start))) & maybe) == 0) {
    return 0;
  }
  return FormWords32<F>(p, first);
}

// SyncWords16 on 64 positions, `low` and `high` those of each half that the first test found.
// Each form's test is inlined with its own constants: as a function of its own, called for each
// form in turn with the form's bytes loaded from the table, it cost twice as much where every
// stretch of 64 holds sync words (input made to cost the search all it can). It stays out of the
// loop below, so that the loop keeps its own constants in registers where nothing is found.
// It takes no vector arguments: GCC then leaves the upper halves of the registers dirty after
// the call, and the SSE code that runs next (a frame's byte swap) ran four times as slowly.
CODEC_TARGET("avx2")
CODEC_NOINLINE std::uint64_t SyncWords64(const std::uint8_t* p, std::uint32_t low,
                                         std::uint32_t high, unsigned forms) {
  const auto half = [&](const std::uint8_t* q, std::uint32_t maybe) CODEC_TARGET("avx2") {
    if (maybe == 0) return std::uint32_t{0};
    const __m256i first = Load32(q);
    return FormWordsIf32<Form::k16be>(q, first, maybe, forms) |
           FormWordsIf32<Form::k16le>(q, first, maybe, forms) |
           FormWordsIf32<Form::k14be>(q, first, maybe, forms) |
           FormWordsIf32<Form::k14le>(q, first, maybe, forms);
  };
  return half(p, low) | static_cast<std::uint64_t>(half(p + 32, high)) << 32;
}

// ScanSse2 with 32 positions at a time.
CODEC_TARGET("avx2")
std::size_t ScanAvx2(const std::uint8_t* w, std::size_t from, std::size_t to, unsigned forms,
                     SyncPositions& found) {
  std::size_t at = from;
  for (std::size_t end = to; at + 64 <= end; at += 64) {
    const __m256i a0 = Load32(w + at);
    const __m256i b0 = Load32(w + at + 1);
    const __m256i a1 = Load32(w + at + 32);
    const __m256i b1 = Load32(w + at + 33);
    const std::uint32_t low = MaybeSyncStarts32(a0, b0);
    const std::uint32_t high = MaybeSyncStarts32(a1, b1);
    if ((low | high) == 0) continue;
    const std::uint64_t bits = SyncWords64(w + at, low, high, forms);
    if (bits != 0) end = found.Add(at, bits, to);
  }
  return at;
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

#if CODEC_WASM_SIMD128
// ScanSse2 with the page's SIMD: the first test 64 positions at a time, its few candidates
// confirmed one by one.
std::size_t ScanSimd128(const std::uint8_t* w, std::size_t from, std::size_t to, unsigned forms,
                        SyncPositions& found) {
  std::size_t at = from;
  for (std::size_t end = to; at + 64 <= end; at += 64) {
    std::uint64_t bits = 0;
    for (std::uint64_t maybe = MaybeSyncStarts64(w + at); maybe != 0; maybe &= maybe - 1) {
      const int k = std::countr_zero(maybe);
      if (SyncWordAt(w + at + static_cast<std::size_t>(k), forms)) bits |= std::uint64_t{1} << k;
    }
    if (bits != 0) end = found.Add(at, bits, to);
  }
  return at;
}
#endif

}  // namespace

std::size_t SyncSearch::Scan(std::size_t from) {
  found_.count = 0;
  next_ = 0;
  std::size_t at = from;
#if CODEC_X86_64
  static const bool avx2 = codec::CpuHasAvx2();
  at = avx2 && kernel_ == Kernel::kBest ? ScanAvx2(w_, at, to_, forms_, found_)
                                        : ScanSse2(w_, at, to_, forms_, found_);
#else
  static_cast<void>(kernel_);  // one vector test here at most
#if CODEC_WASM_SIMD128
  at = ScanSimd128(w_, at, to_, forms_, found_);
#endif
#endif
  // Fewer than 64 positions left (or no vector path): one at a time.
  for (; at < to_ && !found_.Done(at); ++at) {
    if (SyncWordAt(w_ + at, forms_)) found_.Add(at, 1, to_);
  }
  scanned_ = at;
  return found_.count != 0 ? found_.at[0] : to_;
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

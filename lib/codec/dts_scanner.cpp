#include "dts_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "carriage.h"

#include "byte_order.h"
#include "cpu_features.h"

// The search for a sync word uses SSE2 (every x86-64 CPU has it) and AVX2 where the CPU has it;
// CODEC_X86_64=0 builds the portable loop only, as on any other CPU.
#if CODEC_X86_64
#include <immintrin.h>
#endif

namespace dts {

namespace {

// How a form holds the stream's bits: in units of `unitBits` stream bits, each stored in
// `unitBytes` bytes. A 16be stream is read a byte at a time, so that a frame may start on any
// byte; the other forms a word at a time.
struct Layout {
  int unitBits;
  int unitBytes;
};

constexpr Layout LayoutOf(Form form) {
  switch (form) {
    case Form::k16be:
      return {8, 1};
    case Form::k16le:
      return {16, 2};
    case Form::k14be:
    case Form::k14le:
      return {14, 2};
  }
  return {8, 1};
}

constexpr unsigned Bit(Form form) { return 1U << static_cast<unsigned>(form); }

// The stream bits of the unit at `p`.
inline std::uint32_t UnitValue(Form form, const std::uint8_t* p) {
  switch (form) {
    case Form::k16be:
      return p[0];
    case Form::k16le:
      return static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    case Form::k14be:
      return (static_cast<std::uint32_t>(p[0]) << 8 | p[1]) & 0x3FFF;
    case Form::k14le:
      return (static_cast<std::uint32_t>(p[1]) << 8 | p[0]) & 0x3FFF;
  }
  return 0;
}

// Copies `count` bytes of the 16be form out of the units from `p` on, starting `bit` bits into
// the first unit. Reads the units that hold those bits and no others.
void ExtractBits(Form form, const std::uint8_t* p, int bit, std::size_t count, std::uint8_t* out) {
  const Layout layout = LayoutOf(form);
  std::uint64_t acc = UnitValue(form, p);
  int have = layout.unitBits - bit;
  acc &= (std::uint64_t{1} << have) - 1;
  p += layout.unitBytes;
  for (std::size_t k = 0; k < count; ++k) {
    while (have < 8) {
      acc = acc << layout.unitBits | UnitValue(form, p);
      p += layout.unitBytes;
      have += layout.unitBits;
    }
    have -= 8;
    out[k] = static_cast<std::uint8_t>(acc >> have);
    acc &= (std::uint64_t{1} << have) - 1;
  }
}

// `bits` stream bits as whole units and the bits left over; each case divides by a constant, so
// that following a stream spends no division instruction per frame.
struct Units {
  std::uint64_t whole;
  int rest;
};

inline Units SplitBits(Layout layout, std::uint64_t bits) {
  switch (layout.unitBits) {
    case 8:
      return {bits / 8, static_cast<int>(bits % 8)};
    case 16:
      return {bits / 16, static_cast<int>(bits % 16)};
    default:
      return {bits / 14, static_cast<int>(bits % 14)};
  }
}

// Bytes from a unit to the end of the last unit holding any of `bits` stream bits that start
// `bit` bits into it.
std::uint64_t SpanBytes(Layout layout, int bit, std::uint64_t bits) {
  const Units units = SplitBits(layout, static_cast<std::uint64_t>(bit) + bits);
  return (units.whole + (units.rest != 0 ? 1 : 0)) * static_cast<std::uint64_t>(layout.unitBytes);
}

// Where a frame of `frameBytes` bytes starting `bit` bits into its first unit ends, and where
// the next one starts.
struct Extent {
  std::uint64_t length;  // bytes holding any of the frame
  std::uint64_t next;    // bytes from the frame's first unit to the unit where the next starts
  int nextBit;
};

Extent ExtentOf(Layout layout, int bit, std::uint32_t frameBytes) {
  const Units end = SplitBits(layout, static_cast<std::uint64_t>(bit) + 8ULL * frameBytes);
  const auto unitBytes = static_cast<std::uint64_t>(layout.unitBytes);
  return {(end.whole + (end.rest != 0 ? 1 : 0)) * unitBytes, end.whole * unitBytes, end.rest};
}

std::uint64_t HeaderSpan(Form form, int bit) {
  return SpanBytes(LayoutOf(form), bit, 8ULL * kCoreHeaderBytes);
}

// The longest stretch a header needs, whatever the form and bit.
constexpr std::size_t kMaxHeaderSpan = 16;

// Whether the sync word, in `form`, starts at `p` (which has kMaxHeaderSpan bytes).
bool SyncAt(Form form, const std::uint8_t* p) {
  switch (form) {
    case Form::k16be:
      return p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01;
    case Form::k16le:
      return p[0] == 0xFE && p[1] == 0x7F && p[2] == 0x01 && p[3] == 0x80;
    case Form::k14be:  // 1FFF E800 07Fx: the third word's top four stream bits end the sync
      return p[0] == 0x1F && p[1] == 0xFF && p[2] == 0xE8 && p[3] == 0x00 && (p[4] & 0xFC) == 0x04;
    case Form::k14le:
      return p[0] == 0xFF && p[1] == 0x1F && p[2] == 0x00 && p[3] == 0xE8 && (p[5] & 0xFC) == 0x04;
  }
  return false;
}

using codec::LoadBigEndian64;
using codec::StoreBigEndian64;

// The header that starts `bit` bits into the unit at `p` (HeaderSpan(form, bit) bytes).
HeaderResult HeaderAt(Form form, const std::uint8_t* p, int bit) {
  if (form == Form::k16be) return ParseCoreHeader({p, kCoreHeaderBytes});
  std::array<std::uint8_t, kCoreHeaderBytes> bytes{};
  if (!IsFourteenBit(form)) {
    if (bit == 0) {
      for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = p[k ^ 1];
    } else {
      ExtractBits(form, p, bit, bytes.size(), bytes.data());
    }
    return ParseCoreHeader(bytes);
  }
  // The words that hold the sync word must be as the carriage writes them, bits 15 and 14
  // repeating bit 13, as the search asks of a stream's first frame.
  for (int i = 0; i < (bit + 32 + 13) / 14; ++i) {
    const std::uint32_t top = (form == Form::k14be ? p[2 * i] : p[2 * i + 1]) >> 5;
    if (top != 0 && top != 7) return HeaderResult{std::nullopt, HeaderError::kNoSync};
  }
  // The header's 88 bits lie in 7 or 8 words (112 bits: words 0..3 in `a`, 4..7 in `b`); a check
  // reads one per frame, so they are moved into place with 64-bit shifts rather than bit by bit.
  const int words = (bit + 8 * static_cast<int>(kCoreHeaderBytes) + 13) / 14;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t word = i < words ? UnitValue(form, p + 2 * i) : 0;
    (i < 4 ? a : b) = (i < 4 ? a : b) << 14 | word;
  }
  const std::uint64_t high = a << 8 | b >> 48;  // bits 0..63
  const std::uint64_t low = b << 16;            // bits 64..111
  const std::uint64_t first = bit == 0 ? high : high << bit | low >> (64 - bit);
  const std::uint64_t rest = low << bit;
  StoreBigEndian64(bytes.data(), first);
  for (std::size_t i = 8; i < kCoreHeaderBytes; ++i) {
    bytes[i] = static_cast<std::uint8_t>(rest >> (64 - 8 * (i - 7)));
  }
  return ParseCoreHeader(bytes);
}

// Which bits of the input bytes that hold a header (HeaderSpan(form, bit) of them) belong to
// it: the bytes masked so say the same for two headers that say the same. Bytes past the span are
// masked out.
using HeaderKey = std::array<std::uint64_t, 2>;

HeaderKey KeyMaskOf(Form form, int bit) {
  const Layout layout = LayoutOf(form);
  const auto span = static_cast<std::size_t>(HeaderSpan(form, bit));
  std::array<std::uint8_t, 2 * sizeof(std::uint64_t)> bytes{};
  std::fill_n(bytes.begin(), std::min(span, bytes.size()), std::uint8_t{0xFF});
  if (form != Form::k16be) {
    // Of the last unit, the header takes the first `used` stream bits; of the first, all but the
    // first `bit`, which end the frame before. In a 14-bit form bits 15 and 14 go with bit 13,
    // and all three stay in the key for the first word too: they say whether it is a carriage
    // word, which the sync word needs.
    const int used = bit + 8 * static_cast<int>(kCoreHeaderBytes) -
                     layout.unitBits * (static_cast<int>(span) / layout.unitBytes - 1);
    const bool bigEndian = form == Form::k14be;
    const auto clear = [&](std::size_t at, unsigned mask) {
      bytes[at] &= static_cast<std::uint8_t>(bigEndian ? mask >> 8 : mask);
      bytes[at + 1] &= static_cast<std::uint8_t>(bigEndian ? mask : mask >> 8);
    };
    clear(span - 2, 0xFFFFU << (layout.unitBits - used));
    if (bit != 0)
      clear(0, ((1U << (layout.unitBits - bit)) - 1) | (IsFourteenBit(form) ? 0xE000U : 0));
  }
  HeaderKey mask{};
  std::memcpy(mask.data(), bytes.data(), bytes.size());
  return mask;
}

// The key of the header at `p`, which has `available` bytes (at least the span) after it.
HeaderKey KeyOf(const std::uint8_t* p, std::size_t available, std::size_t span,
                const HeaderKey& mask) {
  HeaderKey key{};
  if (available >= sizeof key) {
    std::memcpy(key.data(), p, sizeof key);  // one load or two, the mask drops what is past
  } else {
    std::memcpy(key.data(), p, span);
  }
  return {key[0] & mask[0], key[1] & mask[1]};
}

// The first two bytes of the sync word in each form, which the search looks for.
constexpr std::array<std::array<std::uint8_t, 2>, 4> kSyncStarts = {
    {{0x7F, 0xFE}, {0xFE, 0x7F}, {0x1F, 0xFF}, {0xFF, 0x1F}}};

bool SyncStartAt(const std::uint8_t* p, unsigned forms) {
  return std::ranges::any_of(kAllForms, [&](Form form) {
    const auto& pair = kSyncStarts[static_cast<std::size_t>(form)];
    return (forms & Bit(form)) != 0 && p[0] == pair[0] && p[1] == pair[1];
  });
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

#endif

// The first position in [from, to) where the first two bytes of a searched form's sync word
// stand, or `to`. Bytes up to to + 1 are readable.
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
  for (; i < to; ++i) {
    if (SyncStartAt(w + i, forms)) return i;
  }
  return to;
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
  for (; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Words packed at once (32 KiB of input), and never fewer than a frame takes.
constexpr std::uint64_t kPackWords = 16 * 1024;

// What the carry takes of a piece at first: enough to get past the few bytes a search holds back;
// when that is not enough (a frame waits for its end), twice what the carry holds, and so on.
constexpr std::size_t kCarryStep = 4096;

}  // namespace

std::string_view FormName(Form form) {
  switch (form) {
    case Form::k16be:
      return "16be";
    case Form::k16le:
      return "16le";
    case Form::k14be:
      return "14be";
    case Form::k14le:
      return "14le";
  }
  return "?";
}

struct Scanner::State {
  ScanSink& sink;

  // Offsets count from the first byte pushed.
  std::uint64_t position = 0;  // searching: the next byte to try; following: the next frame's unit
  std::uint64_t covered = 0;   // every byte before this one is in an event
  std::uint64_t zeroChecked = 0;  // gap bytes from `covered` up to here were checked for zeros
  std::uint64_t pendingNext = 0;  // where the frame after `pendingFrame` starts
  std::uint64_t pushed = 0;
  std::uint64_t carryBase = 0;  // the offset of carry[0]
  // `packed` holds the stream bits of the 14-bit words from this offset on.
  std::uint64_t packedOffset = 0;
  std::uint64_t packedWords = 0;

  std::vector<std::uint8_t> carry;  // input still needed
  // Conversion of the 14-bit forms.
  std::vector<std::int16_t> samples;
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> converted;

  // Without conversion: a frame whose header was read, waiting for its last byte to arrive.
  Frame pendingFrame;
  Frame current;  // the frame being reported
  // The header that Follow read last at each bit, and the bytes it came from.
  struct KnownHeader {
    bool read = false;
    std::size_t span = 0;
    HeaderKey mask{};
    HeaderKey key{};
    HeaderResult result;
  };
  std::array<KnownHeader, 16> knownHeaders{};

  unsigned forms = 0;        // the forms searched, one bit each
  int bit = 0;               // following: the bit of that unit where the next frame starts
  int pendingNextBit = 0;    // and that of the frame after `pendingFrame`
  std::optional<Form> form;  // once found
  bool convert = true;
  bool locked = false;  // following frames; otherwise searching
  bool framesSeen = false;
  bool gapAllZero = true;  // of the gap bytes checked so far
  bool pending = false;    // pendingFrame waits
  bool lost = false;       // the stream was lost after the last frame
  bool finished = false;

  State(ScanSink& s, unsigned f, bool c) : sink(s), forms(f), convert(c) {}

  void Push(const std::uint8_t* p, std::size_t n);
  std::uint64_t Run(const std::uint8_t* w, std::size_t n, std::uint64_t base, bool final);
  bool Search(const std::uint8_t* w, std::size_t n, std::uint64_t base, bool final,
              std::uint64_t& keep);
  bool Follow(const std::uint8_t* w, std::size_t n, std::uint64_t base, bool final,
              std::uint64_t& keep);
  bool FollowFrame(const std::uint8_t* w, std::size_t n, std::uint64_t base, bool final,
                   std::uint64_t& keep, const HeaderResult& result);
  const HeaderResult& KnownHeaderAt(const std::uint8_t* p, std::size_t available);
  bool CutShort(const std::uint8_t* w, std::uint64_t base, std::uint64_t end, bool final,
                std::uint64_t& keep);
  void NoteGap(const std::uint8_t* w, std::uint64_t base, std::uint64_t upTo);
  void EmitGap(std::uint64_t end, bool final);
  void EmitFrame(const Frame& frame);
  std::span<const std::uint8_t> Convert(const std::uint8_t* p, std::uint64_t left, int bit,
                                        std::uint32_t frameBytes);
  void PackWords(const std::uint8_t* p, std::size_t words);
};

// Records whether the gap bytes before `upTo` (all in the window) are zero.
void Scanner::State::NoteGap(const std::uint8_t* w, std::uint64_t base, std::uint64_t upTo) {
  if (upTo <= zeroChecked) return;
  if (gapAllZero) {
    gapAllZero = AllZero(w + (zeroChecked - base), static_cast<std::size_t>(upTo - zeroChecked));
  }
  zeroChecked = upTo;
}

void Scanner::State::EmitGap(std::uint64_t end, bool final) {
  // A stream found again right where the one lost ended still had a break: it is reported,
  // 0 bytes long.
  if (end > covered || (lost && !final)) {
    Gap gap;
    gap.kind =
        !framesSeen ? Gap::Kind::kLeading : (final ? Gap::Kind::kTrailing : Gap::Kind::kBroken);
    gap.offset = covered;
    gap.length = end - covered;
    gap.allZero = gapAllZero;
    sink.OnGap(gap);
  }
  covered = end;
  zeroChecked = end;
  gapAllZero = true;
  lost = false;
}

void Scanner::State::EmitFrame(const Frame& frame) {
  sink.OnFrame(frame);
  framesSeen = true;
  covered = frame.offset + frame.length;
  zeroChecked = covered;
  gapAllZero = true;
}

// Packs `words` 14-bit words from `p` into `packed`, as the stream bits from the start of `p`'s
// first word, with spare zero bytes after them.
void Scanner::State::PackWords(const std::uint8_t* p, std::size_t words) {
  const std::size_t groups = (words + carriage::kGroupSamples - 1) / carriage::kGroupSamples;
  packed.resize(groups * carriage::kGroupBytes + 8);
  // The words of a 14le stream are this machine's samples as they stand, when it is little-endian
  // and they are aligned: the kernels then take the whole groups straight from the input, which
  // saves an extraction a copy of every byte; only the last words are copied.
  std::size_t direct = 0;
  if (*form == Form::k14le && std::endian::native == std::endian::little &&
      reinterpret_cast<std::uintptr_t>(p) % alignof(std::int16_t) == 0) {
    direct = words / carriage::kGroupSamples;
    carriage::PackGroups(reinterpret_cast<const std::int16_t*>(p), direct, packed.data());
  }
  const std::size_t done = direct * carriage::kGroupSamples;
  if (done < words) {
    samples.resize((groups - direct) * carriage::kGroupSamples);
    std::memcpy(samples.data(), p + 2 * done, (words - done) * 2);
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(words - done), samples.end(), 0);
    if ((*form == Form::k14be) == (std::endian::native == std::endian::little)) {
      codec::SwapSampleBytes(samples.data(), words - done);
    }
    carriage::PackGroups(samples.data(), groups - direct,
                         packed.data() + direct * carriage::kGroupBytes);
  }
  std::fill(packed.end() - 8, packed.end(), 0);
}

// The frame that starts `bit` bits into the unit at `p` (`left` bytes of input from there on) in
// the 16be form.
std::span<const std::uint8_t> Scanner::State::Convert(const std::uint8_t* p, std::uint64_t left,
                                                      int bit, std::uint32_t frameBytes) {
  const Form f = *form;
  if (f == Form::k16be) return {p, frameBytes};
  if (f == Form::k16le) {
    converted.resize(frameBytes);
    if (bit == 0) {  // whole words, swapped, four at a time
      std::size_t k = 0;
      for (; k + 8 <= frameBytes; k += 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, p + k, sizeof v);
        v = (v & 0x00FF00FF00FF00FFULL) << 8 | (v >> 8 & 0x00FF00FF00FF00FFULL);
        std::memcpy(converted.data() + k, &v, sizeof v);
      }
      for (; k < frameBytes; ++k) converted[k] = p[k ^ 1];
    } else {
      for (std::size_t k = 0; k < frameBytes; ++k) converted[k] = p[(1 + k) ^ 1];
    }
    return {converted.data(), frameBytes};
  }
  // A 14-bit form. The kernels pack many words at once, from a frame's first word to as far as
  // the input goes, and the frames that follow are then taken from what they packed: frames are
  // whole bytes, so in the packed bits each starts on a byte wherever it starts in its word.
  const std::uint64_t frameBits = static_cast<std::uint64_t>(bit) + 8ULL * frameBytes;
  const std::uint64_t at = position - packedOffset;
  if (packedWords == 0 || position < packedOffset || at % 2 != 0 ||
      at / 2 * 14 + frameBits > 14 * packedWords) {
    const std::uint64_t frameWords = (frameBits + 13) / 14;
    const std::uint64_t words = std::max(frameWords, std::min<std::uint64_t>(left / 2, kPackWords));
    PackWords(p, static_cast<std::size_t>(words));
    packedOffset = position;
    packedWords = words;
  }
  const std::uint64_t startBit =
      (position - packedOffset) / 2 * 14 + static_cast<std::uint64_t>(bit);
  const std::uint8_t* from = packed.data() + startBit / 8;
  const auto shift = static_cast<unsigned>(startBit % 8);
  if (shift == 0) return {from, frameBytes};
  converted.resize(frameBytes + 8);
  for (std::size_t k = 0; k < frameBytes; k += 8) {
    const std::uint64_t v = LoadBigEndian64(from + k) << shift | from[k + 8] >> (8 - shift);
    StoreBigEndian64(converted.data() + k, v);
  }
  return {converted.data(), frameBytes};
}

// One step of following a found stream. Returns false when it needs more input than the window
// holds (`keep`: the first byte it needs).
bool Scanner::State::Follow(const std::uint8_t* w, std::size_t n, std::uint64_t base, bool final,
                            std::uint64_t& keep) {
  const std::uint64_t end = base + n;
  const Form f = *form;
  if (pending) {
    const std::uint64_t frameEnd = pendingFrame.offset + pendingFrame.length;
    if (frameEnd > end) {
      if (final) {
        pending = false;
        gapAllZero = false;  // it holds a sync word
        EmitGap(end, true);
        return true;
      }
      keep = std::min(pendingNext, end);
      return false;
    }
    pending = false;
    EmitFrame(pendingFrame);
    position = pendingNext;
    bit = pendingNextBit;
    return true;
  }

  const std::uint8_t* p = w + (position - base);
  if (position + HeaderSpan(f, bit) > end) return CutShort(w, base, end, final, keep);
  // A 16be header is read as fast as it could be compared; the others are looked up.
  if (f == Form::k16be) return FollowFrame(w, n, base, final, keep, HeaderAt(f, p, bit));
  return FollowFrame(w, n, base, final, keep, KnownHeaderAt(p, end - position));
}

// What follows `position` needs more than the window holds: at the end of the input it is a
// frame cut short, reported with the rest as the trailing gap; before it, Follow waits for more
// from `position` on.
bool Scanner::State::CutShort(const std::uint8_t* w, std::uint64_t base, std::uint64_t end,
                              bool final, std::uint64_t& keep) {
  if (final) {
    NoteGap(w, base, end);
    EmitGap(end, true);
    return true;
  }
  keep = position;
  return false;
}

// A stream's headers are mostly the same bits frame after frame: the last one read at each bit a
// frame may start at (frames off the word grid take turns) is kept with what it said, so that a
// check reads each different header once.
const HeaderResult& Scanner::State::KnownHeaderAt(const std::uint8_t* p, std::size_t available) {
  KnownHeader& known = knownHeaders[static_cast<std::size_t>(bit)];
  if (!known.read) {  // the form stays once found, and with it each bit's span and mask
    known.span = static_cast<std::size_t>(HeaderSpan(*form, bit));
    known.mask = KeyMaskOf(*form, bit);
  }
  const HeaderKey key = KeyOf(p, available, known.span, known.mask);
  if (!known.read || key != known.key) {
    known.read = true;
    known.key = key;
    known.result = HeaderAt(*form, p, bit);
  }
  return known.result;
}

// The frame at `position`, whose header is `result`.
bool Scanner::State::FollowFrame(const std::uint8_t* w, std::size_t n, std::uint64_t base,
                                 bool final, std::uint64_t& keep, const HeaderResult& result) {
  const std::uint64_t end = base + n;
  const Form f = *form;
  const std::uint8_t* p = w + (position - base);
  if (!result.header) {  // lost: search again after the last frame
    locked = false;
    lost = true;
    position = covered;
    return true;
  }
  const Layout layout = LayoutOf(f);
  const Extent extent = ExtentOf(layout, bit, result.header->frameBytes);
  Frame& frame = current;  // a member, filled in field by field: no zeroing of a new one
  frame.offset = position;
  frame.bit = bit;
  frame.length = extent.length;
  frame.header = *result.header;
  frame.bytes = {};
  if (!convert && position + extent.length > end) {  // skipped as it comes in
    pending = true;
    pendingFrame = frame;
    pendingNext = position + extent.next;
    pendingNextBit = extent.nextBit;
    return true;
  }
  if (position + extent.length > end) return CutShort(w, base, end, final, keep);
  if (convert) frame.bytes = Convert(p, end - position, bit, frame.header.frameBytes);
  EmitFrame(frame);
  position += extent.next;
  bit = extent.nextBit;
  return true;
}

// Searches from `position` for a frame that starts the stream. Returns false when it needs more
// input than the window holds (`keep`: the first byte it needs).
bool Scanner::State::Search(const std::uint8_t* w, std::size_t n, std::uint64_t base, bool final,
                            std::uint64_t& keep) {
  const std::uint64_t end = base + n;
  const unsigned searched = form ? Bit(*form) : forms;
  // Positions from which a whole header can be read; later ones are tried when more comes, or
  // at the end hold too little for any frame.
  const std::size_t last = n >= kMaxHeaderSpan ? n - kMaxHeaderSpan + 1 : 0;
  auto i = static_cast<std::size_t>(position - base);
  while (i < last) {
    i = FindSyncStart(w, i, last, searched);
    if (i == last) break;
    for (const Form f : kAllForms) {
      if ((searched & Bit(f)) == 0 || !SyncAt(f, w + i)) continue;
      const HeaderResult first = HeaderAt(f, w + i, 0);
      if (!first.header) continue;
      const Extent extent = ExtentOf(LayoutOf(f), 0, first.header->frameBytes);
      const std::uint64_t start = base + i;
      const std::uint64_t next = start + extent.next;
      bool found = false;
      if (next + HeaderSpan(f, extent.nextBit) <= end) {
        found = HeaderAt(f, w + (next - base), extent.nextBit).header.has_value();
      } else if (!final) {
        NoteGap(w, base, start);
        position = start;
        keep = start;
        return false;
      } else {
        found = start == 0 && start + extent.length == end;  // one frame, the whole input
      }
      if (found) {
        NoteGap(w, base, start);
        EmitGap(start, false);
        form = f;
        locked = true;
        position = start;
        bit = 0;
        return true;
      }
    }
    ++i;
  }
  if (final) {
    NoteGap(w, base, end);
    EmitGap(end, true);
    position = end;
    return true;
  }
  const std::uint64_t stop = base + std::max<std::size_t>(last, i);
  NoteGap(w, base, stop);
  position = stop;
  keep = stop;
  return false;
}

// Goes as far as the window allows; returns the first byte it needs again. With `final`, the
// window ends the input and every byte is reported.
std::uint64_t Scanner::State::Run(const std::uint8_t* w, std::size_t n, std::uint64_t base,
                                  bool final) {
  const std::uint64_t end = base + n;
  std::uint64_t keep = end;
  for (;;) {
    if (final && covered >= end && !pending) return end;
    const bool more = locked ? Follow(w, n, base, final, keep) : Search(w, n, base, final, keep);
    if (!more) return keep;
  }
}

void Scanner::State::Push(const std::uint8_t* p, std::size_t n) {
  std::uint64_t pBase = pushed;
  pushed += n;
  while (n > 0) {
    if (carry.empty()) {
      const std::uint64_t keep = Run(p, n, pBase, false);
      carry.assign(p + (keep - pBase), p + n);
      carryBase = keep;
      return;
    }
    const std::size_t take = std::min(n, std::max(kCarryStep, 2 * carry.size()));
    carry.insert(carry.end(), p, p + take);
    const std::uint64_t keep = Run(carry.data(), carry.size(), carryBase, false);
    if (keep >= pBase) {  // all that is still needed is in the piece: go on from there
      carry.clear();
      carryBase = keep;
      const auto skip = static_cast<std::size_t>(keep - pBase);
      p += skip;
      n -= skip;
      pBase = keep;
      continue;
    }
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(keep - carryBase));
    carryBase = keep;
    p += take;
    n -= take;
    pBase += take;
  }
}

Scanner::Scanner(ScanSink& sink, std::span<const Form> forms, bool convert) {
  unsigned mask = 0;
  for (const Form form : forms) mask |= Bit(form);
  state_ = std::make_unique<State>(sink, mask, convert);
}

Scanner::~Scanner() = default;

void Scanner::Push(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) state_->Push(bytes.data(), bytes.size());
}

void Scanner::Finish() {
  State& s = *state_;
  if (s.finished) return;
  s.finished = true;
  s.Run(s.carry.data(), s.carry.size(), s.carryBase, true);
  s.carry.clear();
}

std::optional<Form> Scanner::FoundForm() const { return state_->form; }

}  // namespace dts

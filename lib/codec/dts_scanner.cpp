// The scanner's state machine: searching for a stream, following it frame by frame, searching
// again once it is lost, and the carry of bytes still needed from one piece to the next. How each
// form holds its bits is in dts_form.h, the sync search in dts_sync_search.h, the headers already
// read in dts_header_cache.h, and the conversion to 16be in dts_frame_converter.h. It stays one
// file past 400 lines: every step works on the same window, carry and gap being built, and a
// frame held back while the zeros after it are read is one of those steps.
#include "dts_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dts_form.h"
#include "dts_frame_converter.h"
#include "dts_header_cache.h"
#include "dts_sync_search.h"

namespace dts {

using detail::Extent;
using detail::FormBit;
using detail::HeaderAt;
using detail::HeaderSpan;
using detail::LayoutOf;

namespace {

// What the carry takes of a piece at first: enough to get past the few bytes a search holds back;
// when that is not enough (a frame waits for its end), twice what the carry holds, and so on.
constexpr std::size_t kCarryStep = 4096;

// Zeros after a frame longer than any stream could start in and reach past (two of the longest
// frames, in any form, and their padding).
constexpr std::uint64_t kLongZeros = 64 * 1024;

// Extension substreams after one core frame: one for each substream index.
constexpr int kMaxExtensions = 4;

// The zero bytes a frame may end in of its own (an encoder pads its last bits: up to 15 bytes in
// ffmpeg's frames), or more where the frames of its run show it. A frame whose zeros start
// further in lost its end to them.
constexpr std::uint64_t kFrameTailZeros = 64;

// Input bytes the scanner looks at in one go: a piece, or the carry. Offsets count from the first
// byte pushed.
struct Window {
  const std::uint8_t* bytes;
  std::size_t size;
  std::uint64_t base;  // the offset of bytes[0]
  bool final;          // the window ends the input

  std::uint64_t End() const { return base + size; }
  const std::uint8_t* At(std::uint64_t offset) const { return bytes + (offset - base); }
};

// Whether a valid header starts `bit` bits into the unit at `at` (its bytes in the window). Where
// the search tries a place, mostly none does, and on a whole unit its sync word shows it first.
bool HeaderFollows(const Window& w, Form f, std::uint64_t at, int bit) {
  return (bit != 0 || detail::SyncAt(f, w.At(at))) && HeaderAt(f, w.At(at), bit).header;
}

// Whether the unit at `p` may start what follows a frame: a core frame's sync word (its byte
// `sync` is `syncByte`), an extension substream's (its byte `ext`, masked, is `extByte`), or
// zeros. Three byte tests, the same in each form, so that a search that knows its form has no
// branch on it.
struct FollowTest {
  int sync;
  std::uint8_t syncByte;
  int ext;
  std::uint8_t extMask;
  std::uint8_t extByte;

  bool Passes(const std::uint8_t* p) const {
    return p[sync] == syncByte || (p[ext] & extMask) == extByte || p[0] == 0;
  }
};

constexpr std::array<FollowTest, 4> kFollowTests = {{
    {0, 0x7F, 0, 0xFF, 0x64},  // 16be: 7F FE, 64 58
    {1, 0x7F, 1, 0xFF, 0x64},  // 16le: FE 7F, 58 64
    {0, 0x1F, 0, 0x3F, 0x19},  // 14be: 1F FF, 19 16 (bits 15 and 14 not looked at)
    {0, 0xFF, 1, 0x3F, 0x19},  // 14le: FF 1F, 16 19
}};

bool MayFollow(Form f, const std::uint8_t* p) {
  return kFollowTests[static_cast<std::size_t>(f)].Passes(p);
}

// Bytes from `a` and from `b` on, up to `n`, that are the same, before the first that is not.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i < 16 && i + 8 <= n; i += 8) {  // mostly the bytes part soon
    if (std::memcmp(a + i, b + i, 8) != 0) break;
  }
  if (i == 16) {  // a repetition: long steps first, each one call of the library's memcmp
    for (const std::size_t step : {std::size_t{4096}, std::size_t{64}}) {
      while (i + step <= n && std::memcmp(a + i, b + i, step) == 0) i += step;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Input made to cost the search all it can (a header every few bytes, sync words alone, back to
// back) repeats itself: the places the search tries in one period are tried again in the next, to
// the same end, since what said there is no stream there is the same bytes. The last places tried
// in a window are kept, with how far past each the bytes it read reach; where a place's first
// bytes are those of one of them, and the bytes from there on repeat those from that one on, every
// place up to where the repetition ends, less the farthest reach, is passed over at once.
class Repeats {
 public:
  // Where the search goes on from place `i` (in the window): past every place the repetition
  // shows to hold no stream, or `i` itself.
  std::size_t Past(const Window& w, std::size_t i) {
    // Looked for at every 8th place: a repetition goes on far longer, and a search through bytes
    // that do not repeat (a valid header every few bytes, other bytes between) pays little.
    if (++places_ % 8 != 0) return i;
    // A header's span, its end first: the same header before other bytes is no repetition.
    std::uint64_t end = 0;
    std::uint64_t start = 0;
    std::memcpy(&end, w.bytes + i + 8, sizeof end);
    std::memcpy(&start, w.bytes + i, sizeof start);
    for (std::size_t k = 0; k < count_; ++k) {  // the latest first
      const std::size_t from = at_[(next_ - 1 - k) % kPlaces];
      std::uint64_t fromEnd = 0;
      std::uint64_t fromStart = 0;
      std::memcpy(&fromEnd, w.bytes + from + 8, sizeof fromEnd);
      std::memcpy(&fromStart, w.bytes + from, sizeof fromStart);
      if (fromEnd != end || fromStart != start) continue;
      std::uint64_t reach = detail::kMaxHeaderSpan;  // places that the sync search passed over
      for (std::size_t m = 0; m <= k; ++m)
        reach = std::max(reach, reach_[(next_ - 1 - m) % kPlaces]);
      const std::uint64_t needed = reach + (i - from);
      if (needed > w.size - i) return i;
      const std::size_t same = CommonLength(w.bytes + from, w.bytes + i, w.size - i);
      if (same < needed) return i;
      count_ = 0;
      reachSkipped_ = reach;
      return i + same - static_cast<std::size_t>(reach) + 1;
    }
    return i;
  }

  // The farthest reach of the places the last skip went past.
  std::uint64_t Reach() const { return reachSkipped_; }

  // Place `i` holds no stream, as the bytes up to `reach` past it show. Every place tried goes
  // through here or ends the search.
  void Tried(const Window& w, std::size_t i, std::uint64_t reach) {
    if (i + reach > w.size) {  // read to the window's end: said of this window, not of its bytes
      count_ = 0;
      return;
    }
    TriedWithin(i, reach);
  }

  // Tried, where the bytes up to `reach` are known to lie in the window.
  void TriedWithin(std::size_t i, std::uint64_t reach) {
    at_[next_] = i;
    reach_[next_] = reach;
    next_ = (next_ + 1) % kPlaces;
    count_ = std::min(count_ + 1, kPlaces);
  }

 private:
  static constexpr std::size_t kPlaces = 4;
  std::array<std::size_t, kPlaces> at_{};
  std::array<std::uint64_t, kPlaces> reach_{};
  std::size_t next_ = 0;    // where the next place tried goes
  std::size_t count_ = 0;   // the latest places kept, all tried since the first of them
  std::size_t places_ = 0;  // places asked about
  std::uint64_t reachSkipped_ = 0;
};

// A place that StartsAt refused at once (the unit after its frame starts nothing), in one form:
// a later place whose header is the one read there is refused by the same test of one unit,
// without the rest of StartsAt. Input made to cost the search all it can has the same header at
// nearly every place it tries.
struct Refusal {
  std::array<std::uint64_t, 2> key{};  // the header's, as its cache keeps it
  std::array<std::uint64_t, 2> mask{};
  std::uint64_t next = 0;  // from the place to the unit after its frame
  // Bytes from the place that the test reads; more than any window while none is known.
  std::uint64_t need = ~std::uint64_t{0};
  std::uint64_t reach = 0;  // what Repeats hears of the place
  FollowTest follow{};

  // Whether the place at `p`, with `n` bytes from there (16 at least), is refused as this one
  // was.
  bool Refuses(const std::uint8_t* p, std::size_t n) const {
    if (need > n) return false;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + sizeof low, sizeof high);
    if ((((low & mask[0]) ^ key[0]) | ((high & mask[1]) ^ key[1])) != 0) return false;
    return !follow.Passes(p + next);
  }
};

// The first byte from `from` on, before `to`, that is not 0; `to` when there is none.
std::uint64_t FirstNonZero(const Window& w, std::uint64_t from, std::uint64_t to) {
  const std::uint8_t* p = w.At(from);
  const auto n = static_cast<std::size_t>(to - from);
  if (n > 0 && p[0] != 0) return from;  // as after most places the search tries
  std::size_t i = 0;
  while (i + 256 <= n && detail::AllZero(p + i, 256)) i += 256;
  while (i < n && p[i] == 0) ++i;
  return from + i;
}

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
  enum class Mode {
    kSearching,  // no stream yet: every form asked for is searched; a gap is leading
    kFollowing,  // frame after frame from `position`, `bit` bits into its unit
    kHeld,       // `held` is not followed where its size says: whole only if zeros follow it
                 // (checked up to `zeroAt`) to a valid header or to the end
    kLost,       // the stream broke after its last frame: searched again in its form from there;
                 // a gap is broken, or trailing at the end
    kFinished,   // the input ended and every byte was reported
  };

  State(ScanSink& s, unsigned f, bool c) : sink(s), forms(f), convert(c) {}

  // Each mode's step: Search for kSearching and kLost, Follow for kFollowing. Each returns false
  // when it needs more input than the window holds (`keep`: the first byte it needs).
  bool Search(const Window& w, std::uint64_t& keep);
  bool Follow(const Window& w, std::uint64_t& keep);

  enum class Step { kOn, kWait, kCut };
  Step AfterCore(const Window& w, std::uint32_t core, Extent& extent, bool& room,
                 const HeaderResult*& after, std::uint32_t& extension);
  bool Held(const Window& w, std::uint64_t& keep);
  std::uint64_t HeldZeros(const Window& w);
  std::uint64_t ZerosBefore(const Window& w, std::uint64_t end) const;
  std::span<const std::uint8_t> Converted(const Window& w, std::uint32_t bytes);
  void ReportHeld(const Window& w);
  void EmitDamaged(std::uint64_t end, std::uint64_t zeros);

  const HeaderResult& HeaderHere(const Window& w, std::uint64_t at, int atBit);
  static bool Substreams(const Window& w, Form f, std::uint64_t start, int startBit,
                         std::uint32_t coreBytes, std::uint32_t& bytes);
  enum class Start { kNo, kYes, kWait };
  Start StartsAt(const Window& w, Form f, std::uint64_t start, std::uint64_t& reach,
                 Refusal& refusal);
  static bool PaddedHeader(const Window& w, Form f, std::uint64_t end, std::uint64_t limit,
                           bool& found);
  void Hold(const Frame& frame);
  void EmitHeld();
  bool CutShort(const Window& w, std::uint64_t& keep);
  std::uint64_t Run(const Window& w);
  void Push(const std::uint8_t* p, std::size_t n);
  void NoteGap(const Window& w, std::uint64_t upTo);
  void EmitGap(std::uint64_t end, bool final);
  void EmitFrame(const Frame& frame);

  ScanSink& sink;
  const unsigned forms;  // the forms searched, FormBit of each
  const bool convert;

  Mode mode = Mode::kSearching;
  std::optional<Form> form;    // once found
  std::uint64_t position = 0;  // searching: the next byte to try; following: the next frame's unit
  int bit = 0;                 // following: the bit of that unit where the next frame starts
  // Following: the header at `position`, when the frame before already read it: where the
  // header cache holds it, which looks at no other header until this one is used.
  const CoreHeader* known = nullptr;
  // Following: the frame before had extension substreams, so this one is looked at for them
  // first (a DTS-HD stream has them after every core frame).
  bool extended = false;
  // The next frame is the one the search found the stream at: whole by what found it (the frame
  // after it, or padding and a header, or the whole input).
  bool searchFound = false;
  // The most zero bytes that a frame of the run (the frames since the last gap) followed by the
  // next where its size says ended in, kFrameTailZeros at the least: a frame followed by zeros or
  // by the end of the input shows nothing else of its end, and one that ends in more zeros of its
  // own than that lost its end to them.
  std::uint64_t tailLimit = kFrameTailZeros;

  // kHeld: the frame waiting (its bytes copied, when converting), where its own bytes end, and
  // the next byte to check for zero.
  Frame held;
  std::vector<std::uint8_t> heldBytes;
  std::uint64_t heldEnd = 0;
  std::uint64_t zeroAt = 0;
  // kHeld: where the zeros that end the held frame begin, once looked for (see HeldZeros);
  // kLost: where the broken stretch is known to be damaged from (Gap::intactBytes). kUnknown
  // before and otherwise.
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::uint64_t zerosFrom = kUnknown;
  // kLost: the end of the frame that begins the broken stretch, where it ends in more zeros of its
  // own than its run's frames: damage whatever comes after it. kUnknown otherwise.
  std::uint64_t damagedEnd = kUnknown;

  // The gap being built: every byte before `covered` is in an event; those from there up to
  // `zeroChecked` were checked for zeros.
  std::uint64_t covered = 0;
  std::uint64_t zeroChecked = 0;
  bool gapAllZero = true;
  bool gapCutFrame = false;  // the trailing gap starts with a frame cut short
  bool heldFound = false;    // kHeld: searchFound, for the held frame

  // The bytes pushed so far, and those of them still needed.
  std::uint64_t pushed = 0;
  std::vector<std::uint8_t> carry;
  std::uint64_t carryBase = 0;  // the offset of carry[0]

  detail::HeaderCache headers;
  // The last header read where the search tried each form: a file of the same header over and
  // over (made to cost the search all it can) reads it once.
  std::array<detail::HeaderCacheOf<1>, kAllForms.size()> tried;  // at bit 0 only
  detail::FrameConverter converter;
  Frame current;  // the frame being reported, filled in field by field: no zeroing of a new one
};

// Records whether the gap bytes before `upTo` (all in the window) are zero.
void Scanner::State::NoteGap(const Window& w, std::uint64_t upTo) {
  if (upTo <= zeroChecked) return;
  if (gapAllZero) {
    gapAllZero = detail::AllZero(w.At(zeroChecked), static_cast<std::size_t>(upTo - zeroChecked));
  }
  zeroChecked = upTo;
}

void Scanner::State::EmitGap(std::uint64_t end, bool final) {
  if (final && mode == Mode::kLost && damagedEnd != kUnknown && damagedEnd < end) {
    // No stream after a frame damaged by its zeros: the frame is the broken stretch, and the
    // rest trails it, never zero throughout (it holds the byte that ended the zeros after it).
    EmitDamaged(damagedEnd, zerosFrom);
    gapAllZero = false;
  }
  damagedEnd = kUnknown;
  // A stream found again right where the one lost ended still had a break: it is reported,
  // 0 bytes long.
  if (end > covered || (mode == Mode::kLost && !final)) {
    Gap gap;
    // Zeros between two whole frames are padding or a pause: a damaged frame, never zero
    // throughout, begins every broken stretch.
    gap.kind = mode == Mode::kSearching      ? Gap::Kind::kLeading
               : final                       ? Gap::Kind::kTrailing
               : gapAllZero && end > covered ? Gap::Kind::kSilence
                                             : Gap::Kind::kBroken;
    gap.offset = covered;
    gap.length = end - covered;
    gap.allZero = gapAllZero;
    gap.cutFrame = final && gapCutFrame && !gapAllZero;
    if (gap.kind == Gap::Kind::kBroken && zerosFrom != kUnknown) {
      gap.intactBytes = std::min(zerosFrom - covered, gap.length);
    }
    sink.OnGap(gap);
  }
  zerosFrom = kUnknown;
  covered = end;
  zeroChecked = end;
  gapAllZero = true;
  gapCutFrame = false;
  // A run of frames starts after every gap; the search's gaps end where it found the stream.
  tailLimit = kFrameTailZeros;
  searchFound = (mode == Mode::kSearching || mode == Mode::kLost) && !final;
}

void Scanner::State::EmitFrame(const Frame& frame) {
  sink.OnFrame(frame);
  covered = frame.offset + frame.length;
  zeroChecked = covered;
  gapAllZero = true;
  searchFound = false;
}

// The frame from `covered` to `end`, whole but for the zeros it ends in from `zeros` on, which
// are more than its run's frames end in: a broken stretch of its own, damaged from those zeros.
// What follows it is whatever follows a frame.
void Scanner::State::EmitDamaged(std::uint64_t end, std::uint64_t zeros) {
  Gap gap;
  gap.kind = Gap::Kind::kBroken;
  gap.offset = covered;
  gap.length = end - covered;
  gap.intactBytes = zeros - covered;
  sink.OnGap(gap);
  covered = end;
  zeroChecked = end;
  gapAllZero = true;
  gapCutFrame = false;
  zerosFrom = kUnknown;
  tailLimit = kFrameTailZeros;
  searchFound = false;
  known = nullptr;
}

// The header that starts `atBit` bits into the unit at `at` (its bytes in the window), as the
// cache holds it until the next look at that bit: copied out of a result just returned, the
// header cost a stall of the CPU's stores on every frame.
const HeaderResult& Scanner::State::HeaderHere(const Window& w, std::uint64_t at, int atBit) {
  return headers.At(*form, w.At(at), w.End() - at, atBit);
}

// The extension substreams that follow a core frame of `coreBytes`
// from `startBit` bits into the unit at `start`: their bytes in all, 0 when none. False when the
// window ends before that is known; at the end of the input, bytes too few for a substream's header
// are none.
bool Scanner::State::Substreams(const Window& w, Form f, std::uint64_t start, int startBit,
                                std::uint32_t coreBytes, std::uint32_t& bytes) {
  bytes = 0;
  for (int n = 0; n < kMaxExtensions; ++n) {
    const Extent extent = detail::ExtentOf(LayoutOf(f), startBit, coreBytes + bytes);
    const std::uint64_t at = start + extent.next;
    if (at + detail::ExtensionSpan(f, extent.nextBit) > w.End()) return w.final;
    if (!detail::MaybeExtensionAt(f, w.At(at), extent.nextBit)) return true;
    const std::optional<ExtensionHeader> ext = detail::ExtensionAt(f, w.At(at), extent.nextBit);
    if (!ext) return true;
    bytes += ext->bytes;
  }
  return true;
}

// Whether zeros from `end` on (one or more), ending before `limit`, lead to a valid header on a
// whole unit (`found`): a frame padded to a fixed length. False when the window ends before that is
// known.
bool Scanner::State::PaddedHeader(const Window& w, Form f, std::uint64_t end, std::uint64_t limit,
                                  bool& found) {
  found = false;
  const std::uint64_t z = FirstNonZero(w, end, std::min(limit, w.End()));
  if (z == limit) return true;  // zeros as long as a frame: no padding
  if (z == w.End() || z + HeaderSpan(f, 0) > w.End()) return w.final;
  found = z > end && HeaderAt(f, w.At(z), 0).header.has_value();
  return true;
}

// Whether the stream starts at `start` in form `f` (its sync word there), or more of the input
// must tell. `refusal` says whether it was refused at once.
Scanner::State::Start Scanner::State::StartsAt(const Window& w, Form f, std::uint64_t start,
                                               std::uint64_t& reach, Refusal& refusal) {
  refusal = {};
  reach = detail::kMaxHeaderSpan;
  const HeaderResult& first =
      tried[static_cast<std::size_t>(f)].At(f, w.At(start), w.End() - start, 0);
  if (!first.header) return Start::kNo;
  const std::uint32_t core = first.header->frameBytes;
  Extent extent = detail::ExtentOf(LayoutOf(f), 0, core);
  std::uint64_t next = start + extent.next;
  // Mostly the first unit of the stream after the frame, on a whole unit, says no at once: it
  // starts no core frame, no extension substream and no zeros of padding. Then nothing but the
  // header and that unit was read, whatever follows (so up to the window's end: before a search
  // beside this one has had its turn, the window is a step of 16 KiB, and a fifth of the places
  // in it would otherwise reach past its end).
  const auto unit = static_cast<std::uint64_t>(LayoutOf(f).unitBytes);
  if (extent.nextBit == 0 && next + unit <= w.End() && !MayFollow(f, w.At(next))) {
    reach = std::max<std::uint64_t>(extent.next + unit, detail::kMaxHeaderSpan);
    if (tried[static_cast<std::size_t>(f)].LastKey(0, refusal.key, refusal.mask)) {
      refusal.next = extent.next;
      refusal.need = extent.next + unit;
      refusal.reach = reach;
      refusal.follow = kFollowTests[static_cast<std::size_t>(f)];
    }
    return Start::kNo;
  }
  reach = 2 * extent.length + detail::kMaxHeaderSpan;
  bool room = next + HeaderSpan(f, extent.nextBit) <= w.End();
  if (!room && !w.final) return Start::kWait;
  bool found = room && HeaderFollows(w, f, next, extent.nextBit);
  std::uint32_t extension = 0;
  if (!found && (!room || detail::MaybeExtensionAt(f, w.At(next), extent.nextBit))) {
    if (!Substreams(w, f, start, 0, core, extension)) return Start::kWait;
    if (extension > 0) {
      extent = detail::ExtentOf(LayoutOf(f), 0, core + extension);
      reach = 2 * extent.length + detail::kMaxHeaderSpan;
      next = start + extent.next;
      room = next + HeaderSpan(f, extent.nextBit) <= w.End();
      if (!room && !w.final) return Start::kWait;
      found = room && HeaderFollows(w, f, next, extent.nextBit);
    }
  }
  if (!room) found = start == 0 && start + extent.length == w.End();  // one frame, the whole input
  if (!found && start + extent.length <= w.End() &&
      !PaddedHeader(w, f, start + extent.length, start + 2 * extent.length, found)) {
    return Start::kWait;
  }
  return found ? Start::kYes : Start::kNo;
}

// Searches from `position` for a frame that starts the stream.
bool Scanner::State::Search(const Window& w, std::uint64_t& keep) {
  const unsigned searched = form ? FormBit(*form) : forms;
  // Positions from which a whole header can be read; later ones are tried when more comes, or
  // at the end hold too little for any frame.
  const std::size_t last =
      w.size >= detail::kMaxHeaderSpan ? w.size - detail::kMaxHeaderSpan + 1 : 0;
  auto i = static_cast<std::size_t>(position - w.base);
  const auto wait = [&](std::uint64_t start) {
    NoteGap(w, start);
    position = start;
    keep = start;
    return false;
  };
  detail::SyncSearch syncs(w.bytes, last, searched);
  Repeats repeats;
  std::array<Refusal, kAllForms.size()> refusals{};
  if (i < last) i = syncs.Next(i);
  while (i < last) {
    if (const std::size_t past = repeats.Past(w, i); past > i) {
      // The repetition goes on to the window's end, where the places left would read past it:
      // they are tried once more input shows whether it goes on.
      if (!w.final && past + repeats.Reach() > w.size) return wait(w.base + past);
      i = past < last ? syncs.Next(past) : past;
      continue;
    }
    const Form f = detail::FormOfSyncWord(w.bytes + i);
    Refusal& refusal = refusals[static_cast<std::size_t>(f)];
    if (refusal.Refuses(w.bytes + i, w.size - i)) {  // its reach is what it read
      repeats.TriedWithin(i, refusal.reach);
      i = syncs.NextAfter();
      continue;
    }
    const std::uint64_t start = w.base + i;
    std::uint64_t reach = 0;
    const Start found = StartsAt(w, f, start, reach, refusal);
    if (found == Start::kWait) return wait(start);
    if (found == Start::kYes) {
      NoteGap(w, start);
      EmitGap(start, false);
      form = f;
      mode = Mode::kFollowing;
      position = start;
      bit = 0;
      known = nullptr;
      return true;
    }
    repeats.Tried(w, i, reach);
    i = syncs.NextAfter();
  }
  if (w.final) {
    NoteGap(w, w.End());
    EmitGap(w.End(), true);
    position = w.End();
    return true;
  }
  const std::uint64_t stop = w.base + std::max<std::size_t>(last, i);
  NoteGap(w, stop);
  position = stop;
  keep = stop;
  return false;
}

// The frame at `position`, reported once what follows it shows it whole.
bool Scanner::State::Follow(const Window& w, std::uint64_t& keep) {
  const Form f = *form;
  if (position + HeaderSpan(f, bit) > w.End()) return CutShort(w, keep);
  if (known == nullptr) {
    const HeaderResult& result = HeaderHere(w, position, bit);
    if (!result.header) {  // lost: search again after the last frame
      mode = Mode::kLost;
      position = covered;
      return true;
    }
    known = &*result.header;
  }
  const std::uint32_t core = known->frameBytes;
  Extent extent = detail::ExtentOf(LayoutOf(f), bit, core);
  if (position + extent.length > w.End()) return CutShort(w, keep);
  std::uint64_t next = position + extent.next;
  bool room = next + HeaderSpan(f, extent.nextBit) <= w.End();
  if (!room && !w.final) {
    keep = position;
    return false;
  }
  // The header is copied before the next one is read, which may take its place in the cache; a
  // wait from here on reads it again.
  Frame& frame = current;
  frame.header = *known;
  known = nullptr;
  const HeaderResult* after = room && !extended ? &HeaderHere(w, next, extent.nextBit) : nullptr;
  std::uint32_t extension = 0;
  if (after == nullptr || !after->header) {
    switch (AfterCore(w, core, extent, room, after, extension)) {
      case Step::kWait:
        keep = position;
        return false;
      case Step::kCut:
        return CutShort(w, keep);
      case Step::kOn:
        next = position + extent.next;
        break;
    }
  }
  frame.offset = position;
  frame.bit = bit;
  frame.length = extent.length;
  frame.extensionBytes = extension;
  frame.bytes = {};
  extended = extension > 0;
  known = after != nullptr && after->header ? &*after->header : nullptr;
  const std::uint64_t end = position + extent.length;
  if (known != nullptr) {
    // Followed where its size says: the zeros it ends in are its own, as its run's may be.
    if (*w.At(end - 1) == 0) tailLimit = std::max(tailLimit, end - ZerosBefore(w, end));
  } else if (!room && !searchFound && *w.At(end - 1) == 0) {
    const std::uint64_t zeros = ZerosBefore(w, end);
    if (end - zeros > tailLimit) {  // the input ends with a frame whose end zeros took
      EmitDamaged(end, zeros);
      position = next;
      bit = extent.nextBit;
      return true;
    }
  }
  if (convert) frame.bytes = Converted(w, core + extension);
  // The next frame where this one says, or no room for another header before the end.
  if (known != nullptr || !room) {
    EmitFrame(frame);
    position = next;
    bit = extent.nextBit;
    return true;
  }
  Hold(frame);
  return true;
}

// A DTS-HD stream: extension substreams after the core frame of `core` bytes at `position`, then
// the next core frame. Looked for, in a form that carries them, where no core frame follows the
// core (`after`, the header there when it was read), and first where the frame before had them.
// Their bytes go to `extension`, and `extent`, `room` and `after` then say what follows the last
// of them.
Scanner::State::Step Scanner::State::AfterCore(const Window& w, std::uint32_t core, Extent& extent,
                                               bool& room, const HeaderResult*& after,
                                               std::uint32_t& extension) {
  const Form f = *form;
  if (!Substreams(w, f, position, bit, core, extension)) return Step::kWait;
  if (extension > 0) {
    extent = detail::ExtentOf(LayoutOf(f), bit, core + extension);
    if (position + extent.length > w.End()) return Step::kCut;
    room = position + extent.next + HeaderSpan(f, extent.nextBit) <= w.End();
    if (!room && !w.final) return Step::kWait;
  }
  if (room && (extension > 0 || extended)) {
    after = &HeaderHere(w, position + extent.next, extent.nextBit);
  }
  return Step::kOn;
}

// The `bytes` of the frame at `position` and `bit`, in the 16be form: made in the sink's room
// where the converter makes it in place.
std::span<const std::uint8_t> Scanner::State::Converted(const Window& w, std::uint32_t bytes) {
  const Form f = *form;
  std::uint8_t* out = detail::FrameConverter::MadeInRoom(f, bit)
                          ? sink.FrameRoom(detail::FrameConverter::RoomFor(f, bit, bytes))
                          : nullptr;
  return converter.Convert(f, w.At(position), position, position - w.base, w.End() - position, bit,
                           bytes, out);
}

// Keeps `frame` back until the bytes after it show whether it ended cleanly.
void Scanner::State::Hold(const Frame& frame) {
  held = frame;
  heldFound = searchFound;
  searchFound = false;
  if (convert) {
    heldBytes.assign(frame.bytes.begin(), frame.bytes.end());
    held.bytes = heldBytes;
  }
  heldEnd = frame.offset + frame.length;
  zeroAt = heldEnd;
  zerosFrom = kUnknown;
  mode = Mode::kHeld;
}

void Scanner::State::EmitHeld() {
  EmitFrame(held);
  known = nullptr;
}

// The held frame, once the zeros after it are known to end cleanly: whole, or damaged where it
// ends in more zeros of its own than its run's frames (unless the search found the stream there).
void Scanner::State::ReportHeld(const Window& w) {
  const std::uint64_t zeros = HeldZeros(w);
  if (!heldFound && heldEnd - zeros > tailLimit) {
    EmitDamaged(heldEnd, zeros);
  } else {
    EmitHeld();
  }
}

// Zeros after the held frame: up to a valid header, it was padded, or it ended a programme
// before a pause, and the stream goes on there; up to the end of the input, it ended the stream.
// Either way it is whole unless it ends in more zeros of its own than its run's frames
// (ReportHeld). Up to anything else (a sector zeroed in the middle of a frame, say), it is
// damaged, and the search starts again at its first byte, which is why the bytes from there stay
// in the window; past kLongZeros of them no stream can start before the zeros, and only the zeros
// stay.
bool Scanner::State::Held(const Window& w, std::uint64_t& keep) {
  const std::uint64_t z = FirstNonZero(w, zeroAt, w.End());
  zeroAt = z;
  if (z == w.End() || z + HeaderSpan(*form, 0) > w.End()) {
    if (!w.final) {
      if (z - heldEnd < kLongZeros) {
        keep = covered;
      } else {
        HeldZeros(w);  // the frame's bytes leave the window
        keep = z;
      }
      return false;
    }
    ReportHeld(w);  // the end of the input, in zeros or too close for another header
    mode = Mode::kFollowing;
    zeroChecked = z;
    NoteGap(w, w.End());
    EmitGap(w.End(), true);
    return true;
  }
  // Right after its last word is not where it said either (a frame size damaged by a bit can
  // end it there): only zeros tell a frame's end from a stream's.
  const HeaderResult* next = z > heldEnd ? &HeaderHere(w, z, 0) : nullptr;
  if (next == nullptr || !next->header) {
    const std::uint64_t zeros = HeldZeros(w);
    // More zeros of its own than its run's frames end in: damage whatever the search finds.
    const bool damaged = !heldFound && heldEnd - zeros > tailLimit;
    // A pause after it, its own end whole, and then something that is no stream (a data track
    // or music after the last programme): it ended its programme cleanly.
    if (z - heldEnd >= kLongZeros && !damaged) {
      EmitHeld();
      zeroChecked = z;
      EmitGap(z, false);
      mode = Mode::kLost;
      position = z;
      return true;
    }
    mode = Mode::kLost;
    if (damaged) damagedEnd = heldEnd;
    // Zeros over the frame's end, or from its end on, are a sector zeroed there: the damage
    // starts with them. Without them (a sample dropped, say) nothing tells where in the frame.
    if (zeros == heldEnd && z == heldEnd) zerosFrom = kUnknown;
    if (z - heldEnd < kLongZeros) {
      position = covered;
    } else {  // the frame and the zeros are the broken stretch, up to z
      gapAllZero = false;
      zeroChecked = z;
      position = z;
    }
    return true;
  }
  ReportHeld(w);
  zeroChecked = z;
  EmitGap(z, false);
  mode = Mode::kFollowing;
  position = z;
  bit = 0;
  known = &*next->header;
  return true;
}

// Where the zeros that end the held frame's bytes begin (see ZerosBefore), looked for once, while
// those bytes are in the window.
std::uint64_t Scanner::State::HeldZeros(const Window& w) {
  if (zerosFrom == kUnknown) zerosFrom = ZerosBefore(w, heldEnd);
  return zerosFrom;
}

// Where the zeros that end the bytes of a frame ending at `end` begin: `end` when its last byte is
// not 0 (almost every frame: one byte looked at), and never before `covered`, the first byte it
// does not share with the frame before.
std::uint64_t Scanner::State::ZerosBefore(const Window& w, std::uint64_t end) const {
  const std::uint64_t from = std::max(covered, w.base);
  std::uint64_t at = end;
  while (at > from && *w.At(at - 1) == 0) --at;
  // A 14-bit frame ends on a whole carriage word, and a word is zeroed whole or not at all: one
  // whose other byte is not 0 is the frame's own.
  if (IsFourteenBit(*form) && (end - at) % 2 != 0) ++at;
  return at;
}

// What follows `position` needs more than the window holds: at the end of the input it is a
// frame cut short, reported with the rest as the trailing gap; before it, Follow waits for more
// from `position` on.
bool Scanner::State::CutShort(const Window& w, std::uint64_t& keep) {
  if (w.final) {
    NoteGap(w, w.End());
    gapCutFrame = true;
    EmitGap(w.End(), true);
    return true;
  }
  keep = position;
  return false;
}

// Goes as far as the window allows; returns the first byte it needs again. At the end of the
// input every byte is reported.
std::uint64_t Scanner::State::Run(const Window& w) {
  std::uint64_t keep = w.End();
  for (;;) {
    if (w.final && covered >= w.End()) return w.End();
    bool more = false;
    switch (mode) {
      case Mode::kSearching:
      case Mode::kLost:
        more = Search(w, keep);
        break;
      case Mode::kFollowing:
        more = Follow(w, keep);
        break;
      case Mode::kHeld:
        more = Held(w, keep);
        break;
      case Mode::kFinished:
        return w.End();
    }
    if (!more) return keep;
  }
}

// A piece is scanned where it lies as far as it goes; only what is still needed at its end is
// copied into the carry. A carry is grown from the next piece until what it needs lies in that
// piece alone.
void Scanner::State::Push(const std::uint8_t* p, std::size_t n) {
  std::uint64_t pBase = pushed;
  pushed += n;
  while (n > 0) {
    if (carry.empty()) {
      const std::uint64_t keep = Run({p, n, pBase, false});
      carry.assign(p + (keep - pBase), p + n);
      carryBase = keep;
      return;
    }
    const std::size_t take = std::min(n, std::max(kCarryStep, 2 * carry.size()));
    carry.insert(carry.end(), p, p + take);
    const std::uint64_t keep = Run({carry.data(), carry.size(), carryBase, false});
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
  for (const Form form : forms) mask |= FormBit(form);
  state_ = std::make_unique<State>(sink, mask, convert);
}

Scanner::~Scanner() = default;

void Scanner::Push(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) state_->Push(bytes.data(), bytes.size());
}

void Scanner::Finish() {
  State& s = *state_;
  if (s.mode == State::Mode::kFinished) return;
  s.Run({s.carry.data(), s.carry.size(), s.carryBase, true});
  s.mode = State::Mode::kFinished;
  s.carry.clear();
}

std::optional<Form> Scanner::FoundForm() const { return state_->form; }

}  // namespace dts

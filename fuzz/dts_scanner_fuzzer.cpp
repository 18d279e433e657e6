// The stream scanner on arbitrary bytes, pushed in pieces that the input chooses. Checked against
// a plain reading of the same bytes, one bit at a time:
// - the events are the same whatever the pieces, and cover every byte once, in order (a word
//   that two 14-bit frames share is held by both);
// - every frame has a valid header where it says, follows the frame before it to the bit (or
//   zeros between them), holds the extension substreams that follow its core (up to four, each
//   where the one before ends), and in the 16be form holds exactly the bits of the input;
// - every frame is whole: the next frame's valid header stands where its size says, or zeros
//   lead from its end to the next frame or to the end of the input; a broken stretch begins
//   with a frame that is not whole;
// - a frame followed by zeros or by the end of the input ends in no more zero bytes of its own
//   than a frame of its run (since the last gap) back to back with the next, or 64, unless the
//   search found the stream there; a broken gap that no frame follows is a frame with more,
//   damaged from the first of them;
// - no gap that the scanner searched hides a place where the stream could have been found, and
//   the gaps' kinds and zero flags are true;
// - the search for substreams without a core finds, whatever the pieces, the first place where
//   two stand back to back (in a 14-bit form, the first one's first word a carriage word).
//
// Input: one byte of options (bit 0: convert; bits 1..4: the forms searched, none meaning all),
// one byte that seeds the pieces' sizes (0: one push), then the bytes scanned.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dts_extension.h"
#include "dts_scanner.h"
#include "harness.h"

namespace {

using dts::Form;

struct Event {
  bool frame = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  int bit = 0;
  dts::CoreHeader header;
  std::uint32_t extension = 0;
  Bytes bytes;
  dts::Gap::Kind kind = dts::Gap::Kind::kLeading;
  bool allZero = false;
  bool cutFrame = false;
  std::uint64_t intact = 0;
  bool operator==(const Event&) const = default;
};

class Recorder : public dts::ScanSink {
 public:
  void OnFrame(const dts::Frame& f) override {
    events.push_back({true, f.offset, f.length, f.bit, f.header, f.extensionBytes,
                      Bytes(f.bytes.begin(), f.bytes.end()), dts::Gap::Kind::kLeading, false,
                      false});
  }
  void OnGap(const dts::Gap& g) override {
    events.push_back(
        {false, g.offset, g.length, 0, {}, 0, {}, g.kind, g.allZero, g.cutFrame, g.intactBytes});
  }
  std::vector<Event> events;
};

int UnitBits(Form form) { return form == Form::k16be ? 8 : dts::IsFourteenBit(form) ? 14 : 16; }
std::uint64_t UnitBytes(Form form) { return form == Form::k16be ? 1 : 2; }

// Stream bit `index` of the bits that start `bit` bits into the unit at `offset`.
unsigned BitAt(Form form, const Bytes& in, std::uint64_t offset, int bit, std::uint64_t index) {
  const auto unitBits = static_cast<std::uint64_t>(UnitBits(form));
  const std::uint64_t at = static_cast<std::uint64_t>(bit) + index;
  const std::uint64_t unit = offset + at / unitBits * UnitBytes(form);
  const auto within = static_cast<unsigned>(at % unitBits);  // 0 = the unit's first stream bit
  switch (form) {
    case Form::k16be:
      return in[unit] >> (7 - within) & 1U;
    case Form::k16le:  // the first stream byte of a word is its second byte
      return in[unit + (within < 8 ? 1 : 0)] >> (7 - within % 8) & 1U;
    case Form::k14be:
    case Form::k14le: {
      const std::uint32_t word =
          form == Form::k14be ? in[unit] << 8 | in[unit + 1] : in[unit + 1] << 8 | in[unit];
      return word >> (13 - within) & 1U;
    }
  }
  return 0;
}

// Bytes from `offset` to the end of the last unit holding `bits` bits that start at `bit`.
std::uint64_t Span(Form form, int bit, std::uint64_t bits) {
  const auto unitBits = static_cast<std::uint64_t>(UnitBits(form));
  return (static_cast<std::uint64_t>(bit) + bits + unitBits - 1) / unitBits * UnitBytes(form);
}

std::optional<Bytes> Extract(Form form, const Bytes& in, std::uint64_t offset, int bit,
                             std::size_t count) {
  if (offset + Span(form, bit, 8ULL * count) > in.size()) return std::nullopt;
  Bytes out(count, 0);
  for (std::size_t i = 0; i < 8 * count; ++i) {
    out[i / 8] = static_cast<std::uint8_t>(out[i / 8] << 1 | BitAt(form, in, offset, bit, i));
  }
  return out;
}

std::optional<dts::CoreHeader> HeaderAt(Form form, const Bytes& in, std::uint64_t offset, int bit) {
  const std::optional<Bytes> sync = Extract(form, in, offset, bit, 4);
  if (!sync || (*sync)[0] != 0x7F || (*sync)[1] != 0xFE) return std::nullopt;
  // In a 14-bit form, every word holding a bit of the sync repeats bit 13 in bits 15 and 14.
  for (std::uint64_t i = 0; dts::IsFourteenBit(form) && i < 32; ++i) {
    const std::uint64_t unit = offset + (static_cast<std::uint64_t>(bit) + i) / 14 * 2;
    const unsigned top = (form == Form::k14be ? in[unit] : in[unit + 1]) >> 5;
    if (top != 0 && top != 7) return std::nullopt;
  }
  const std::optional<Bytes> bytes = Extract(form, in, offset, bit, dts::kCoreHeaderBytes);
  if (!bytes) return std::nullopt;
  return dts::ParseCoreHeader(*bytes).header;
}

// The size of the extension substream whose header starts at (offset, bit), read bit by bit: its
// sync word, then UserDefinedBits (8), nExtSSIndex (2), bHeaderSizeType (1) and the header's and
// the substream's sizes less one (8 and 16 bits, or 12 and 20); nothing where the sizes cannot be a
// substream's, whose header holds at least those fields.
std::optional<std::uint32_t> SubstreamAt(Form form, const Bytes& in, std::uint64_t offset,
                                         int bit) {
  if (offset + Span(form, bit, 8 * dts::kExtensionHeaderBytes) > in.size()) return std::nullopt;
  const auto field = [&](std::uint64_t from, int bits) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i) value = value << 1 | BitAt(form, in, offset, bit, from + i);
    return value;
  };
  if (field(0, 8) != 0x64 || field(0, 32) != dts::kExtensionSyncWord) return std::nullopt;
  const bool longSizes = field(42, 1) != 0;
  const int headerBits = longSizes ? 12 : 8;
  const std::uint32_t header = field(43, headerBits) + 1;
  const std::uint32_t bytes =
      field(43 + static_cast<std::uint64_t>(headerBits), longSizes ? 20 : 16) + 1;
  if (header < (longSizes ? 10U : 9U) || bytes < header) return std::nullopt;
  return bytes;
}

// Where the frame after one of `frameBytes` at (offset, bit) starts.
std::pair<std::uint64_t, int> Next(Form form, std::uint64_t offset, int bit,
                                   std::uint32_t frameBytes) {
  const std::uint64_t at = static_cast<std::uint64_t>(bit) + 8ULL * frameBytes;
  const auto unitBits = static_cast<std::uint64_t>(UnitBits(form));
  return {offset + at / unitBits * UnitBytes(form), static_cast<int>(at % unitBits)};
}

// The bytes of the extension substreams (up to four) that follow a core frame of `core` bytes at
// (offset, bit), each where the one before ends.
std::uint32_t SubstreamsAfter(Form form, const Bytes& in, std::uint64_t offset, int bit,
                              std::uint32_t core) {
  std::uint32_t bytes = 0;
  for (int n = 0; n < 4; ++n) {
    const auto [at, atBit] = Next(form, offset, bit, core + bytes);
    const std::optional<std::uint32_t> substream = SubstreamAt(form, in, at, atBit);
    if (!substream) break;
    bytes += *substream;
  }
  return bytes;
}

bool IsZero(const Bytes& in, std::uint64_t from, std::uint64_t to) {
  return std::all_of(in.begin() + static_cast<std::ptrdiff_t>(from),
                     in.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t b) { return b == 0; });
}

// The first byte from `from` on that is not 0, or the input's size.
std::uint64_t NonZeroFrom(const Bytes& in, std::uint64_t from) {
  while (from < in.size() && in[from] == 0) ++from;
  return from;
}

// The zero bytes that the bytes from `from` to `end` end in; in a 14-bit form whole words only
// (a word zeroed is zeroed whole).
std::uint64_t TailZeros(Form form, const Bytes& in, std::uint64_t from, std::uint64_t end) {
  std::uint64_t zeros = 0;
  while (end - zeros > from && in[end - zeros - 1] == 0) ++zeros;
  return dts::IsFourteenBit(form) ? zeros / 2 * 2 : zeros;
}

// The most zero bytes a frame followed by zeros or by the end may end in of its own, when no frame
// of its run ends in more.
constexpr std::uint64_t kFrameTailZeros = 64;

// Whether the stream may be found at `offset` in `form`: two frames back to back (the first one's
// substreams between them), a frame followed by fewer zeros than it is long and a valid header, or
// one frame that is the whole input.
bool FoundAt(Form form, const Bytes& in, std::uint64_t offset) {
  // The first byte of the sync word in each form (7F FE 80 01, FE 7F 01 80, 1F FF E8 00,
  // FF 1F 00 E8): a quick way past most offsets.
  const std::uint8_t firstBytes[] = {0x7F, 0xFE, 0x1F, 0xFF};
  if (offset >= in.size() || in[offset] != firstBytes[static_cast<int>(form)]) return false;
  const std::optional<dts::CoreHeader> first = HeaderAt(form, in, offset, 0);
  if (!first) return false;
  const std::uint32_t frameBytes =
      first->frameBytes + SubstreamsAfter(form, in, offset, 0, first->frameBytes);
  const auto [next, bit] = Next(form, offset, 0, frameBytes);
  if (HeaderAt(form, in, next, bit)) return true;
  const std::uint64_t length = Span(form, 0, 8ULL * frameBytes);
  const std::uint64_t end = offset + length;
  if (end <= in.size()) {
    const std::uint64_t z = NonZeroFrom(in, end);
    if (z > end && z < end + length && HeaderAt(form, in, z, 0)) return true;
  }
  return offset == 0 && length == in.size();
}

std::vector<Event> Scan(const Bytes& in, std::span<const Form> forms, bool convert,
                        std::uint32_t seed, std::optional<Form>& found) {
  Recorder recorder;
  dts::Scanner scanner(recorder, forms, convert);
  std::size_t at = 0;
  std::uint32_t state = seed * 2654435761U + 1;
  while (at < in.size()) {
    std::size_t piece = in.size() - at;
    if (seed != 0) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      piece = std::min<std::size_t>(piece, (state & 1) != 0 ? 1 + state % 19 : 1 + state % 30000);
      if (state % 7 == 0) scanner.Push({});
    }
    scanner.Push({in.data() + at, piece});
    at += piece;
  }
  scanner.Finish();
  found = scanner.FoundForm();
  return recorder.events;
}

// The substream search over `in`, in the pieces that `seed` chooses, as Scan cuts them.
std::optional<dts::SubstreamRun> SearchSubstreams(const Bytes& in, std::uint32_t seed) {
  dts::SubstreamSearch search;
  std::size_t at = 0;
  std::uint32_t state = seed * 2654435761U + 1;
  while (at < in.size()) {
    std::size_t piece = in.size() - at;
    if (seed != 0) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      piece = std::min<std::size_t>(piece, (state & 1) != 0 ? 1 + state % 19 : 1 + state % 30000);
    }
    search.Push({in.data() + at, piece});
    at += piece;
  }
  search.Finish();
  return search.Found();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool convert = (data[0] & 1) != 0;
  std::vector<Form> forms;
  for (const Form form : dts::kAllForms) {
    if ((data[0] >> (1 + static_cast<int>(form)) & 1) != 0) forms.push_back(form);
  }
  if (forms.empty()) forms.assign(dts::kAllForms.begin(), dts::kAllForms.end());
  const Bytes in(data + 2, data + size);

  std::optional<Form> found;
  const std::vector<Event> events = Scan(in, forms, convert, 0, found);
  std::optional<Form> foundInPieces;
  Check(Scan(in, forms, convert, data[1], foundInPieces) == events, "the same events in pieces");
  Check(found == foundInPieces, "the same form in pieces");

  const bool anyFrame =
      std::any_of(events.begin(), events.end(), [](const Event& e) { return e.frame; });
  Check(found.has_value() == anyFrame, "a form exactly when there are frames");
  Check(!found || std::find(forms.begin(), forms.end(), *found) != forms.end(),
        "only a form asked for");

  std::uint64_t covered = 0;
  // The most zeros that a frame of the run back to back with the next ends in, 64 at the least.
  std::uint64_t tailLimit = kFrameTailZeros;
  // A broken gap that no frame follows: a frame damaged by the zeros it ends in.
  const auto damagedFrame = [](const Event& e, const Event* after) {
    return !e.frame && e.kind == dts::Gap::Kind::kBroken && (after == nullptr || !after->frame);
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const Event* before = i > 0 ? &events[i - 1] : nullptr;
    const Event* after = i + 1 < events.size() ? &events[i + 1] : nullptr;
    Check(e.length > 0 || (!e.frame && e.kind == dts::Gap::Kind::kBroken), "not empty");
    Check(e.offset + e.length <= in.size(), "inside the input");
    if (!e.frame) {
      Check(e.offset == covered, "a gap starts where the last event ended");
      const bool damaged = damagedFrame(e, after);
      // Zeros after a whole frame may lead to a frame that is not whole: a broken or trailing
      // gap then follows them; and what follows a frame follows one damaged by its zeros. No
      // other two gaps stand in a row.
      Check(before == nullptr || before->frame ||
                (before->kind == dts::Gap::Kind::kSilence && e.kind != dts::Gap::Kind::kSilence) ||
                (damagedFrame(*before, &e) &&
                 (e.kind == dts::Gap::Kind::kSilence || e.kind == dts::Gap::Kind::kTrailing)),
            "no two gaps in a row");
      const bool framesBefore = before != nullptr;
      const bool zero = IsZero(in, e.offset, e.offset + e.length);
      Check(e.kind == (!framesBefore          ? dts::Gap::Kind::kLeading
                       : damaged              ? dts::Gap::Kind::kBroken
                       : after == nullptr     ? dts::Gap::Kind::kTrailing
                       : zero && e.length > 0 ? dts::Gap::Kind::kSilence
                                              : dts::Gap::Kind::kBroken),
            "the gap's kind");
      Check(!e.cutFrame || (e.kind == dts::Gap::Kind::kTrailing && !zero),
            "only a trailing gap holds a frame cut short");
      Check(e.allZero == std::all_of(in.begin() + static_cast<std::ptrdiff_t>(e.offset),
                                     in.begin() + static_cast<std::ptrdiff_t>(e.offset + e.length),
                                     [](std::uint8_t b) { return b == 0; }),
            "the gap's zero flag");
      if (e.kind == dts::Gap::Kind::kBroken) {
        const auto [next, bit] = before->frame ? Next(*found, before->offset, before->bit,
                                                      before->header.frameBytes + before->extension)
                                               : std::pair<std::uint64_t, int>{e.offset, 0};
        const std::optional<dts::CoreHeader> header = HeaderAt(*found, in, next, bit);
        Check(header.has_value(), "a broken stretch begins with a frame that is not whole");
        Check(e.intact <= e.length, "a broken stretch's intact bytes lie in it");
        if (damaged) {
          // A frame whole to the bit but for the zeros it ends in, more than its run's.
          const std::uint32_t bytes =
              header->frameBytes + SubstreamsAfter(*found, in, next, bit, header->frameBytes);
          Check(next + Span(*found, bit, 8ULL * bytes) == e.offset + e.length,
                "a frame damaged by its zeros is the broken stretch");
          Check(before->frame || before->kind == dts::Gap::Kind::kSilence,
                "a frame damaged by its zeros comes after a frame or zeros");
          const std::uint64_t tail = TailZeros(*found, in, e.offset, e.offset + e.length);
          Check(tail > tailLimit, "a frame damaged by its zeros ends in more than its run's");
          Check(e.intact == e.length - tail, "a frame damaged by its zeros from the first");
        }
      }
      tailLimit = kFrameTailZeros;  // a run of frames starts after every gap
      // The search went over every byte of a leading or broken gap, but for the frame and the
      // zeros before it of a frame that zeros longer than any frame show damaged, and for a frame
      // damaged by its zeros, which is followed; what follows a frame at the end of the input is
      // not searched.
      if (e.kind == dts::Gap::Kind::kLeading ||
          (e.kind == dts::Gap::Kind::kBroken && e.length < 65536 && !damaged)) {
        for (std::uint64_t c = e.offset; c < e.offset + e.length; ++c) {
          for (const Form form : forms) {
            if (framesBefore && form != *found) continue;
            Check(!FoundAt(form, in, c), "no stream where a gap was searched");
          }
        }
      }
      covered = e.offset + e.length;
      continue;
    }
    const Form form = *found;
    const bool shared = before != nullptr && before->frame && e.bit != 0;
    Check(e.offset + (shared ? 2 : 0) == covered, "a frame starts where the last event ended");
    Check(e.bit >= 0 && e.bit < UnitBits(form), "the frame's bit");
    Check(form != Form::k16be || e.bit == 0, "no bit in 16be");
    const std::uint32_t frameBytes = e.header.frameBytes + e.extension;
    Check(e.length == Span(form, e.bit, 8ULL * frameBytes), "the frame's length");
    const std::optional<dts::CoreHeader> header = HeaderAt(form, in, e.offset, e.bit);
    Check(header.has_value() && *header == e.header, "the frame's header is where it says");
    Check(e.extension == SubstreamsAfter(form, in, e.offset, e.bit, e.header.frameBytes),
          "the frame's substreams are those after its core");
    if (before != nullptr && before->frame) {
      const auto [next, bit] =
          Next(form, before->offset, before->bit, before->header.frameBytes + before->extension);
      Check(e.offset == next && e.bit == bit, "the frame follows the one before to the bit");
    } else if (before != nullptr && before->kind == dts::Gap::Kind::kSilence) {
      Check(e.bit == 0, "a frame after zeros starts on a whole unit");
    } else {
      Check(e.bit == 0, "a stream starts on a whole unit");
      Check(FoundAt(form, in, e.offset), "a stream starts where it can be found");
    }
    {
      const auto [next, bit] = Next(form, e.offset, e.bit, frameBytes);
      const std::uint64_t end = e.offset + e.length;
      const std::uint64_t z = NonZeroFrom(in, end);
      const bool zeros = after != nullptr && after->kind == dts::Gap::Kind::kSilence;
      const bool atEnd = end == in.size() ||
                         next + Span(form, bit, 8ULL * dts::kCoreHeaderBytes) > in.size() ||
                         z + Span(form, 0, 8ULL * dts::kCoreHeaderBytes) > in.size();
      const bool backToBack = HeaderAt(form, in, next, bit).has_value();
      Check(backToBack || zeros || atEnd, "every frame is whole");
      // Followed where its size says, its zeros are its own, and the run's; else they show only
      // by how many they are, unless the search found the stream at it.
      const std::uint64_t tail = TailZeros(form, in, e.offset + (shared ? 2 : 0), end);
      const bool searchFound =
          before == nullptr || (!before->frame && (before->kind == dts::Gap::Kind::kLeading ||
                                                   before->kind == dts::Gap::Kind::kBroken));
      if (backToBack) {
        tailLimit = std::max(tailLimit, tail);
      } else {
        Check(searchFound || tail <= tailLimit,
              "a frame ends in no more zeros of its own than its run's frames");
      }
    }
    if (convert) {
      Check(e.bytes == Extract(form, in, e.offset, e.bit, frameBytes), "the frame's bytes");
    } else {
      Check(e.bytes.empty(), "no bytes without conversion");
    }
    covered = e.offset + e.length;
  }
  Check(covered == in.size(), "every byte is covered");

  // Substreams without a core: the first place where two stand back to back.
  std::optional<dts::SubstreamRun> pair;
  for (std::uint64_t at = 0; at + 1 < in.size() && !pair; ++at) {
    for (const Form form : dts::kAllForms) {
      const bool carriage =
          !dts::IsFourteenBit(form) || (form == Form::k14be ? in[at] : in[at + 1]) >> 5 == 0;
      if (!carriage) continue;
      const std::optional<std::uint32_t> first = SubstreamAt(form, in, at, 0);
      if (!first) continue;
      const auto [next, bit] = Next(form, at, 0, *first);
      if (SubstreamAt(form, in, next, bit)) pair = dts::SubstreamRun{at, form};
    }
  }
  for (const std::uint32_t seed : {0U, static_cast<std::uint32_t>(data[1])}) {
    const std::optional<dts::SubstreamRun> searched = SearchSubstreams(in, seed);
    Check(searched.has_value() == pair.has_value() &&
              (!pair || (searched->offset == pair->offset && searched->form == pair->form)),
          "substreams without a core where they first stand back to back");
  }
  return 0;
}

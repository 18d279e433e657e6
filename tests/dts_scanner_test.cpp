// The scanner's contract, case by case: every form at any offset and bit, any split into
// pieces, what counts as a stream, gaps, padding and pauses, damage, extension substreams, and
// input made to cost the search all it can. (Past 400 lines: the one contract of dts_scanner.h,
// whose cases share their frames and their reference reading.)
#include "dts_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dts_frames.h"

namespace {

using dts::Form;
using dts::Gap;

// What the scanner reported, one entry per event, in order.
struct Event {
  bool frame = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  int bit = 0;                           // frames
  std::uint32_t frameBytes = 0;          // frames
  Bytes bytes;                           // frames, when converted
  Gap::Kind kind = Gap::Kind::kLeading;  // gaps
  bool allZero = false;                  // gaps
  std::uint64_t intact = 0;              // broken gaps: Gap::intactBytes
  std::uint32_t extension = 0;           // frames: Frame::extensionBytes

  bool operator==(const Event&) const = default;
};

std::string Show(const Event& e) {
  if (e.frame) {
    return "frame@" + std::to_string(e.offset) + "." + std::to_string(e.bit) + "+" +
           std::to_string(e.length) + " (" + std::to_string(e.frameBytes) +
           (e.extension > 0 ? " + " + std::to_string(e.extension) : "") + ")";
  }
  const char* kinds[] = {"leading", "broken", "trailing", "silence"};
  return std::string(kinds[static_cast<int>(e.kind)]) + (e.allZero ? " zero" : "") + " gap@" +
         std::to_string(e.offset) + "+" + std::to_string(e.length) +
         (e.intact > 0 ? " damaged from +" + std::to_string(e.intact) : "");
}

void PrintTo(const Event& e, std::ostream* os) { *os << Show(e); }

std::string Show(const std::vector<Event>& events) {
  std::string text;
  for (const Event& e : events) text += Show(e) + "\n";
  return text;
}

class Recorder : public dts::ScanSink {
 public:
  void OnFrame(const dts::Frame& frame) override {
    Event e{true,
            frame.offset,
            frame.length,
            frame.bit,
            frame.header.frameBytes,
            Bytes(frame.bytes.begin(), frame.bytes.end())};
    e.extension = frame.extensionBytes;
    events.push_back(e);
  }
  void OnGap(const Gap& gap) override {
    events.push_back(
        {false, gap.offset, gap.length, 0, 0, {}, gap.kind, gap.allZero, gap.intactBytes});
  }
  std::vector<Event> events;
};

struct Scan {
  std::vector<Event> events;
  std::optional<Form> form;
};

// `input` pushed in pieces of `piece` bytes (all at once when 0).
Scan ScanAll(const Bytes& input, std::size_t piece = 0, bool convert = true,
             std::span<const Form> forms = dts::kAllForms) {
  Recorder recorder;
  dts::Scanner scanner(recorder, forms, convert);
  if (piece == 0) piece = std::max<std::size_t>(input.size(), 1);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    scanner.Push({input.data() + at, std::min(piece, input.size() - at)});
  }
  scanner.Finish();
  return {recorder.events, scanner.FoundForm()};
}

// Events cover every byte once, in order; only a word that two 14-bit frames share (the later
// one starting inside it) is held by both.
void ExpectCoverage(const std::vector<Event>& events, std::size_t size) {
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const bool shared = e.frame && e.bit != 0 && i > 0 && events[i - 1].frame;
    EXPECT_EQ(e.offset + (shared ? 2 : 0), at) << Show(events);
    EXPECT_TRUE(e.length > 0 || (!e.frame && e.kind == Gap::Kind::kBroken));
    at = e.offset + e.length;
  }
  EXPECT_EQ(at, size) << Show(events);
}

TestForm ToTestForm(Form form) { return static_cast<TestForm>(static_cast<int>(form)); }

Event FrameEvent(std::uint64_t offset, std::uint64_t length, const Bytes& frame, int bit = 0) {
  return {true, offset, length, bit, static_cast<std::uint32_t>(frame.size()), frame};
}

Event GapEvent(Gap::Kind kind, std::uint64_t offset, std::uint64_t length, bool allZero) {
  return {false, offset, length, 0, 0, {}, kind, allZero, 0};
}

// The frames of a stream, one by one.
std::vector<Bytes> Frames(const FrameFields& fields, int count, std::uint32_t seed) {
  std::vector<Bytes> frames;
  frames.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) frames.push_back(MakeFrame(fields, seed + i));
  return frames;
}

Bytes Joined(const std::vector<Bytes>& frames) {
  Bytes all;
  for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// The events of `frames` in `form` standing at `offset` after junk, then zero padding: the
// frames worked out from their bit positions, as a receiver would find them.
std::vector<Event> ExpectedEvents(Form form, const std::vector<Bytes>& frames, std::uint64_t offset,
                                  bool junkZero, std::uint64_t padding) {
  std::vector<Event> events;
  if (offset > 0) events.push_back(GapEvent(Gap::Kind::kLeading, 0, offset, junkZero));
  const int unitBits = form == Form::k16be ? 8 : dts::IsFourteenBit(form) ? 14 : 16;
  const int unitBytes = form == Form::k16be ? 1 : 2;
  std::uint64_t bit = 0;  // stream bits before the frame
  std::uint64_t end = offset;
  for (const Bytes& f : frames) {
    const std::uint64_t first = offset + bit / unitBits * unitBytes;
    const std::uint64_t last = bit + 8 * f.size();
    end = offset + (last + unitBits - 1) / unitBits * unitBytes;
    events.push_back(FrameEvent(first, end - first, f, static_cast<int>(bit % unitBits)));
    bit = last;
  }
  if (padding > 0) events.push_back(GapEvent(Gap::Kind::kTrailing, end, padding, true));
  return events;
}

TEST(DtsScanner, EveryFormAtAnyOffset) {
  const std::vector<Bytes> frames = Frames(FrameFields{}, 4, 10);
  const Bytes stream = Joined(frames);
  for (const Form form : dts::kAllForms) {
    const Bytes body = InForm(stream, ToTestForm(form));
    for (const std::size_t offset : {0, 1, 2, 3, 7, 100, 1001}) {
      for (const bool zeroJunk : {false, true}) {
        if (offset == 0 && zeroJunk) continue;
        const Bytes junk = zeroJunk ? Bytes(offset, 0) : RandomBytes(offset, 3);
        const Bytes input = Cat({junk, body, Bytes(588, 0)});
        const Scan scan = ScanAll(input);
        SCOPED_TRACE(std::string(dts::FormName(form)) + " at " + std::to_string(offset));
        EXPECT_EQ(scan.form, form);
        EXPECT_EQ(scan.events, ExpectedEvents(form, frames, offset, zeroJunk, 588))
            << Show(scan.events);
        ExpectCoverage(scan.events, input.size());
      }
    }
  }
}

// Frames whose size is no whole number of 14-bit words (2048 bytes: 1170 words and 4 bits) put
// the next one inside a word; the scanner follows them by their bits. An odd size does the same
// to a 16le stream, a byte into the word.
TEST(DtsScanner, FramesOffTheWordGrid) {
  struct Case {
    Form form;
    int fsize;
  };
  for (const Case& c : {Case{Form::k14le, 2047}, Case{Form::k14be, 2047}, Case{Form::k14le, 2231},
                        Case{Form::k14le, 1115}, Case{Form::k14be, 96}, Case{Form::k16le, 2232},
                        Case{Form::k16be, 2232}}) {
    const std::vector<Bytes> frames = Frames({.fsize = c.fsize}, 14, 20);
    const Bytes input = Cat({RandomBytes(5, 1), InForm(Joined(frames), ToTestForm(c.form))});
    SCOPED_TRACE(std::string(dts::FormName(c.form)) + " frames of " + std::to_string(c.fsize + 1));
    const Scan scan = ScanAll(input);
    EXPECT_EQ(scan.events, ExpectedEvents(c.form, frames, 5, false, 0)) << Show(scan.events);
    ExpectCoverage(scan.events, input.size());
    EXPECT_EQ(scan.form, c.form);
  }
}

// However the input is cut into pieces, the events are the same.
TEST(DtsScanner, PiecesOfAnySizeGiveTheSameEvents) {
  const FrameFields odd{.fsize = 2047};
  const Bytes input = Cat({RandomBytes(333, 5), InForm(MakeStream(odd, 3, 1), TestForm::k14le),
                           RandomBytes(1000, 6), InForm(MakeStream(odd, 4, 9), TestForm::k14le),
                           Bytes(70, 0), InForm(MakeFrame(odd, 40), TestForm::k14le)});
  std::vector<std::size_t> pieces;
  for (std::size_t p = 1; p <= 70; ++p) pieces.push_back(p);
  for (const std::size_t p : {127, 1000, 2341, 4096, 65536 + 3}) pieces.push_back(p);
  // A short stream ending in a frame cut short, which a check skips without reading it: pieces
  // of every size, so that every piece ends once where the scanner holds bytes back.
  Bytes cut = Cat({Bytes(5, 0), MakeStream(FrameFields{}, 2, 50)});
  cut.resize(cut.size() - 700);
  std::vector<std::size_t> everySize;
  for (std::size_t p = 1; p <= cut.size(); ++p) everySize.push_back(p);
  // Frames longer than what the held-back bytes take of a piece at first: a frame that starts
  // before a piece and ends far into it is put together over several steps of that piece.
  const Bytes longFrames =
      Cat({RandomBytes(100, 7), MakeStream({.fsize = 16383}, 3, 60), Bytes(50, 0)});
  const std::vector<std::size_t> longPieces = {4097, 5000, 10000, 3 * 4096 + 5, 20000};
  // A few bytes before a stream, in the piece where its first header is but not its second: the
  // bytes the leading gap's zero flag is taken from lie in a piece no longer held.
  const Bytes junkFirst = Cat({Bytes(5, 0xAA), MakeStream(FrameFields{}, 3, 70)});
  const std::vector<std::size_t> junkPieces = {100, 1000, 1500, 1796};
  // 14-bit frames of a size that is no multiple of 8 bytes, converted from a later piece whose
  // first frame starts inside a word: taken from the packed bits a few bits into a byte.
  const Bytes oddFrames = InForm(MakeStream({.fsize = 1115}, 6, 80), TestForm::k14le);
  const std::vector<std::size_t> oddPieces = {1000, 3000};
  for (const auto& [bytes, sizes, events] :
       {std::tuple{input, pieces, 10u}, std::tuple{cut, everySize, 3u},
        std::tuple{longFrames, longPieces, 5u}, std::tuple{junkFirst, junkPieces, 4u},
        std::tuple{oddFrames, oddPieces, 6u}}) {
    for (const bool convert : {true, false}) {
      const Scan whole = ScanAll(bytes, 0, convert);
      ExpectCoverage(whole.events, bytes.size());
      ASSERT_EQ(whole.events.size(), events) << Show(whole.events);
      for (const std::size_t piece : sizes) {
        ASSERT_EQ(ScanAll(bytes, piece, convert).events, whole.events) << "pieces of " << piece;
      }
    }
  }
}

TEST(DtsScanner, BrokenStretchThenResync) {
  const std::vector<Bytes> before = Frames(FrameFields{}, 3, 1);
  const std::vector<Bytes> after = Frames(FrameFields{}, 3, 7);
  for (const Form form : dts::kAllForms) {
    SCOPED_TRACE(dts::FormName(form));
    const Bytes a = InForm(Joined(before), ToTestForm(form));
    const Bytes b = InForm(Joined(after), ToTestForm(form));
    // The frame after the last whole one loses its sync: it is part of the broken stretch, and
    // so is the frame before it, which nothing shows to end where its size says.
    Bytes damaged = InForm(MakeFrame(FrameFields{}, 99), ToTestForm(form));
    damaged[0] ^= 0x10;
    const Bytes junk = RandomBytes(777, 4);
    const Bytes input = Cat({a, damaged, junk, b});
    const Scan scan = ScanAll(input);
    std::vector<Event> expected = ExpectedEvents(form, before, 0, false, 0);
    const std::uint64_t brokenAt = expected.back().offset;
    expected.pop_back();
    const std::uint64_t resumeAt = a.size() + damaged.size() + junk.size();
    expected.push_back(GapEvent(Gap::Kind::kBroken, brokenAt, resumeAt - brokenAt, false));
    for (Event e : ExpectedEvents(form, after, 0, false, 0)) {
      e.offset += resumeAt;
      expected.push_back(e);
    }
    EXPECT_EQ(scan.events, expected) << Show(scan.events);
  }
}

// The last frame cut short is no frame: it and whatever follows are the trailing gap. Cut 2034
// bytes short it keeps just its header's 14 bytes, which the scanner must read without a byte
// past the input (the sanitizer build sees it).
TEST(DtsScanner, CutOffLastFrame) {
  const std::vector<Bytes> frames = Frames(FrameFields{}, 3, 2);
  const Bytes whole = InForm(Joined(frames), TestForm::k14le);
  for (const std::size_t cut : {1, 10, 2034, 2047}) {
    const Bytes input(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    for (const bool convert : {true, false}) {
      const Scan scan = ScanAll(input, 0, convert);
      ASSERT_EQ(scan.events.size(), 3u) << Show(scan.events);
      EXPECT_TRUE(scan.events[0].frame && scan.events[1].frame);
      EXPECT_EQ(scan.events[2], GapEvent(Gap::Kind::kTrailing, 4096, 2048 - cut, false));
    }
  }
}

// Found only where two frames stand back to back, or one fills the input exactly.
TEST(DtsScanner, WhatCountsAsAStream) {
  const Bytes frame = MakeFrame(FrameFields{}, 5);
  const Bytes two = MakeStream(FrameFields{}, 2, 5);
  struct Case {
    const char* what;
    Bytes input;
    std::size_t frames;
  };
  const std::vector<Case> cases = {
      {"one frame, the whole input", frame, 1},
      {"one frame in 14le, the whole input", InForm(frame, TestForm::k14le), 1},
      {"one frame after a byte", Cat({{0}, frame}), 0},
      {"one frame before a byte", Cat({frame, {0}}), 0},
      {"one frame, then another's sync", Cat({frame, {0x7F, 0xFE, 0x80, 0x01}}), 0},
      {"one frame, then another's whole header, the input's last bytes",
       Bytes(two.begin(), two.begin() + 1792 + dts::kCoreHeaderBytes), 1},
      {"two frames after a byte", Cat({{0}, two}), 2},
      {"two frames and padding", Cat({two, Bytes(100, 0)}), 2},
      {"a frame one byte short of the next", Cat({Bytes(frame.begin(), frame.end() - 1), two}), 2},
      {"a header alone", Bytes(frame.begin(), frame.begin() + 16), 0},
      // In a 14-bit form, a sync word whose words do not repeat bit 13 in bits 15 and 14 is none.
      {"two 14be frames", InForm(two, TestForm::k14be), 2},
      {"two 14be frames, a sync word's bit 15 set",
       [&] {
         Bytes b = InForm(two, TestForm::k14be);
         b[2048 + 4] |= 0x80;  // the third word of the second frame: 07 Fx
         return b;
       }(),
       0},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    const Scan scan = ScanAll(c.input);
    const auto frames = static_cast<std::size_t>(std::count_if(
        scan.events.begin(), scan.events.end(), [](const Event& e) { return e.frame; }));
    EXPECT_EQ(frames, c.frames) << c.what << "\n" << Show(scan.events);
    EXPECT_EQ(scan.form.has_value(), c.frames > 0) << c.what;
    ExpectCoverage(scan.events, c.input.size());
  }
}

// Bytes that hold no stream are one leading gap: random bytes, zeros, zeros but for the last
// byte, and music (a sine in 16-bit samples).
TEST(DtsScanner, NoStreamInOrdinaryBytes) {
  Bytes sine;
  for (int i = 0; i < 200000; ++i) {
    const auto s = static_cast<std::int16_t>(std::lround(32000 * std::sin(i * 0.0627)));
    sine.push_back(static_cast<std::uint8_t>(s & 0xFF));
    sine.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  for (const auto& [input, zero] :
       std::vector<std::pair<Bytes, bool>>{{RandomBytes(300000, 8), false},
                                           {Bytes(50000, 0), true},
                                           {Cat({Bytes(50000, 0), {1}}), false},
                                           {sine, false}}) {
    for (const bool convert : {true, false}) {
      const Scan scan = ScanAll(input, 4096, convert);
      EXPECT_FALSE(scan.form);
      EXPECT_EQ(scan.events,
                (std::vector<Event>{GapEvent(Gap::Kind::kLeading, 0, input.size(), zero)}))
          << Show(scan.events);
    }
  }
}

// A check asks for some forms only; a stream in another form is not found.
TEST(DtsScanner, OnlyTheFormsAskedFor) {
  const Bytes stream = MakeStream(FrameFields{}, 3, 1);
  const std::vector<Form> sixteen = {Form::k16be, Form::k16le};
  EXPECT_FALSE(ScanAll(InForm(stream, TestForm::k14le), 0, true, sixteen).form);
  EXPECT_EQ(ScanAll(InForm(stream, TestForm::k16le), 0, true, sixteen).form, Form::k16le);
}

// Without conversion the frames are the same, only without their bytes; conversion is the default.
TEST(DtsScanner, WithoutConversionFramesAreOnlyDescribed) {
  const Bytes input =
      Cat({RandomBytes(9, 1), InForm(MakeStream({.fsize = 2047}, 5, 3), TestForm::k14be),
           RandomBytes(3000, 2), InForm(MakeStream({.fsize = 2047}, 2, 3), TestForm::k14be)});
  std::vector<Event> expected = ScanAll(input, 1000, true).events;
  // A scanner made without saying searches every form and converts.
  Recorder defaults;
  dts::Scanner scanner(defaults);
  scanner.Push(input);
  scanner.Finish();
  EXPECT_EQ(defaults.events, expected);
  for (Event& e : expected) e.bytes.clear();
  EXPECT_EQ(ScanAll(input, 1000, false).events, expected);
}

// Two 14-bit streams of 2048-byte frames one after the other, as two files joined: the first
// ends inside a word, the second starts on the next word, not where the last frame said. Nothing
// shows where that last frame ends (a size damaged by a bit puts it there too): it is the broken
// stretch, and the second stream is found after it.
TEST(DtsScanner, AStreamFoundAgainRightAfterTheLastFrame) {
  const FrameFields offGrid{.fsize = 2047};
  const Bytes first = InForm(MakeStream(offGrid, 3, 1), TestForm::k14le);
  const Bytes second = InForm(MakeStream(offGrid, 2, 4), TestForm::k14le);
  const Scan scan = ScanAll(Cat({first, second}));
  std::vector<Event> expected = ExpectedEvents(Form::k14le, Frames(offGrid, 3, 1), 0, false, 0);
  const Event last = expected.back();
  expected.pop_back();
  const std::uint64_t brokenAt = expected.back().offset + expected.back().length;
  expected.push_back(GapEvent(Gap::Kind::kBroken, brokenAt, first.size() - brokenAt, false));
  ASSERT_LT(last.offset, brokenAt);  // the word it shares with the frame before
  for (Event e : ExpectedEvents(Form::k14le, Frames(offGrid, 2, 4), 0, false, 0)) {
    e.offset += first.size();
    expected.push_back(e);
  }
  EXPECT_EQ(scan.events, expected) << Show(scan.events);
  ExpectCoverage(scan.events, first.size() + second.size());
}

// Every bit of a header counts, also where a frame before it, starting at the same bit of its
// word, had a header of the same bits (which the scanner does not read twice): a bit changed in
// a later frame's header is seen, in every form and at bits 0 and off the word grid; also where
// the frames are the same bytes throughout, so that nothing after the header tells them apart.
TEST(DtsScanner, EveryBitOfEachHeaderIsRead) {
  struct Case {
    Form form;
    int fsize;
    std::size_t changed;  // starts at the same bit as frame 1 (or 0, on the grid)
    bool alike = false;   // every frame the same bytes
  };
  for (const Case& c :
       {Case{Form::k16be, 1791, 2}, Case{Form::k16le, 2232, 3}, Case{Form::k14le, 2047, 8},
        Case{Form::k14be, 2047, 8}, Case{Form::k14le, 1791, 2}, Case{Form::k16be, 1791, 2, true},
        Case{Form::k14be, 1791, 2, true}, Case{Form::k16le, 1791, 2, true}}) {
    const std::vector<Bytes> frames =
        c.alike ? std::vector<Bytes>(10, MakeFrame({.fsize = c.fsize}, 30))
                : Frames({.fsize = c.fsize}, 10, 30);
    const std::vector<Event> plain = ExpectedEvents(c.form, frames, 0, false, 0);
    ASSERT_EQ(plain[c.changed].bit, plain[c.changed == 2 ? 0 : 1].bit);
    for (std::size_t bit = 0; bit < 8 * dts::kCoreHeaderBytes; ++bit) {
      std::vector<Bytes> changed = frames;
      changed[c.changed][bit / 8] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
      const std::optional<dts::CoreHeader> header = dts::ParseCoreHeader(changed[c.changed]).header;
      const Bytes input = InForm(Joined(changed), ToTestForm(c.form));
      struct Headers : dts::ScanSink {
        void OnFrame(const dts::Frame& f) override { seen.emplace_back(f.offset, f.header); }
        void OnGap(const Gap& /*gap*/) override {}
        std::vector<std::pair<std::uint64_t, dts::CoreHeader>> seen;
      } headers;
      dts::Scanner scanner(headers, dts::kAllForms, false);
      scanner.Push(input);
      scanner.Finish();
      const Event& at = plain[c.changed];
      const auto found = std::find_if(headers.seen.begin(), headers.seen.end(),
                                      [&](const auto& h) { return h.first == at.offset; });
      // A frame that the change made longer than the input holds is no frame either.
      const int unitBits = c.form == Form::k16be ? 8 : dts::IsFourteenBit(c.form) ? 14 : 16;
      // Nor is one that the change made longer or shorter, unless it then ends where a later
      // frame starts: elsewhere no frame follows it where it says.
      const bool whole = header &&
                         at.offset + (at.bit + 8 * header->frameBytes + unitBits - 1) / unitBits *
                                         (c.form == Form::k16be ? 1 : 2) <=
                             input.size() &&
                         header->frameBytes % frames[c.changed].size() == 0;
      SCOPED_TRACE(std::string(dts::FormName(c.form)) + " header bit " + std::to_string(bit));
      ASSERT_EQ(found != headers.seen.end(), whole);
      if (whole) {
        EXPECT_EQ(found->second, *header);
      }
    }
  }
}

// In a 14-bit form, a frame off the word grid shares its first word with the frame before it, and
// that word must still be a carriage word, bits 15 and 14 repeating bit 13: a frame whose first
// word breaks the rule is refused, also where a frame before it at the same bit of its word had a
// header of the same bits. Frames of 2048 bytes start at bits 0, 4, 8, 12, 2, 6, 10 in turn,
// so frames 8..13 start off the grid at the bits frames 1..6 did.
TEST(DtsScanner, AFirstWordThatIsNoCarriageWordIsRefused) {
  const std::vector<Bytes> frames = Frames({.fsize = 2047}, 16, 40);
  const std::vector<Event> plain = ExpectedEvents(Form::k14le, frames, 0, false, 0);
  for (const Form form : {Form::k14le, Form::k14be}) {
    for (std::size_t damaged = 8; damaged < 14; ++damaged) {
      SCOPED_TRACE(std::string(dts::FormName(form)) + " frame " + std::to_string(damaged));
      ASSERT_EQ(plain[damaged].bit, plain[damaged - 7].bit);
      ASSERT_NE(plain[damaged].bit, 0);
      Bytes input = InForm(Joined(frames), ToTestForm(form));
      // Bits 15 and 14 of the word set against its bit 13, the last stream bit of the frame before.
      std::uint8_t& high = input[plain[damaged].offset + (form == Form::k14le ? 1 : 0)];
      high = static_cast<std::uint8_t>((high & 0x20) != 0 ? (high & 0x3F) : (high | 0xC0));
      const Scan scan = ScanAll(input);
      // The frame before the refused one is not shown to end where it says: it is dropped too.
      ASSERT_GT(scan.events.size(), damaged) << Show(scan.events);
      for (std::size_t i = 0; i + 1 < damaged; ++i) EXPECT_EQ(scan.events[i], plain[i]);
      EXPECT_FALSE(scan.events[damaged - 1].frame) << Show(scan.events);
      EXPECT_EQ(scan.events[damaged - 1].offset,
                plain[damaged - 2].offset + plain[damaged - 2].length);
      ExpectCoverage(scan.events, input.size());
    }
  }
}

// The form found first is the stream's: a stream in another form later on is not searched for,
// even after the first one is lost. Its last frame, followed by junk, is lost with it.
TEST(DtsScanner, TheFormFoundFirstStays) {
  const Bytes stream = MakeStream(FrameFields{}, 2, 1);
  const Bytes fourteen = InForm(stream, TestForm::k14le);
  const Bytes input = Cat({RandomBytes(501, 2), fourteen, RandomBytes(99, 3), stream, fourteen});
  const Scan scan = ScanAll(input);
  EXPECT_EQ(scan.form, Form::k14le);
  const std::vector<Event> expected = {
      GapEvent(Gap::Kind::kLeading, 0, 501, false),
      FrameEvent(501, 2048, MakeFrame({}, 1)),
      GapEvent(Gap::Kind::kBroken, 2549, 2048 + 99 + stream.size(), false),
      FrameEvent(4597 + 99 + stream.size(), 2048, MakeFrame({}, 1)),
      FrameEvent(4597 + 99 + stream.size() + 2048, 2048, MakeFrame({}, 2)),
  };
  EXPECT_EQ(scan.events, expected) << Show(scan.events);
}

// Zeros between frames are silence, never a break: padding after every frame (the stream found
// so too), a track's sector padded, a pause of seconds between two programmes (of two frames
// each: a frame alone is not taken for a stream), in every form.
TEST(DtsScanner, ZerosBetweenFramesAreSilence) {
  const std::vector<Bytes> frames = Frames(FrameFields{}, 6, 70);
  for (const Form form : dts::kAllForms) {
    for (const auto& [zeros, run] :
         {std::pair<std::size_t, std::size_t>{4, 1}, {588, 1}, {352800, 2}}) {
      SCOPED_TRACE(std::string(dts::FormName(form)) + ", " + std::to_string(zeros) + " zeros");
      Bytes input;
      std::vector<Event> expected;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const Bytes carried = InForm(frames[i], ToTestForm(form));
        expected.push_back(FrameEvent(input.size(), carried.size(), frames[i]));
        input.insert(input.end(), carried.begin(), carried.end());
        if ((i + 1) % run != 0) continue;
        expected.push_back(GapEvent(Gap::Kind::kSilence, input.size(), zeros, true));
        input.insert(input.end(), zeros, 0);
      }
      expected.back().kind = Gap::Kind::kTrailing;
      for (const std::size_t piece : {0, 1000}) {
        const Scan scan = ScanAll(input, piece);
        EXPECT_EQ(scan.events, expected) << Show(scan.events);
      }
    }
  }
}

// A pause after the last programme, then bytes that are no stream (a data track, music): the
// last frame ended its programme, its own end whole, and is counted; one whose end the zeros
// took over is a broken stretch of its own, and what follows it trails the stream. Whole and in
// pieces, so that the frame's bytes leave the window first.
TEST(DtsScanner, APauseThenNoStreamEndsTheProgramme) {
  std::vector<Bytes> frames = Frames(FrameFields{}, 4, 90);
  // The last one ends in zero bits of its own, as an encoder pads a frame.
  std::fill(frames.back().end() - 40, frames.back().end(), 0);
  const Bytes music = RandomBytes(5000, 91);
  constexpr std::size_t kPause = 352800;  // 2 s of CD samples
  for (const Form form : {Form::k16be, Form::k14le}) {
    SCOPED_TRACE(dts::FormName(form));
    Bytes input;
    std::vector<Event> expected;
    for (const Bytes& frame : frames) {
      const Bytes carried = InForm(frame, ToTestForm(form));
      expected.push_back(FrameEvent(input.size(), carried.size(), frame));
      input.insert(input.end(), carried.begin(), carried.end());
    }
    expected.push_back(GapEvent(Gap::Kind::kSilence, input.size(), kPause, true));
    input.insert(input.end(), kPause, 0);
    expected.push_back(GapEvent(Gap::Kind::kTrailing, input.size(), music.size(), false));
    input.insert(input.end(), music.begin(), music.end());
    for (const std::size_t piece : {0, 1000}) {
      EXPECT_EQ(ScanAll(input, piece).events, expected) << Show(ScanAll(input, piece).events);
    }

    // The last frame's last 200 bytes zeroed: damaged from there.
    const std::size_t last = expected[3].offset + expected[3].length;
    std::fill_n(input.begin() + static_cast<std::ptrdiff_t>(last - 200), 200, 0);
    ASSERT_NE(input[last - 201], 0);
    expected[3] = GapEvent(Gap::Kind::kBroken, expected[3].offset, expected[3].length, false);
    expected[3].intact = expected[3].length - 200;
    expected.pop_back();
    expected.back() = GapEvent(Gap::Kind::kTrailing, last, kPause + music.size(), false);
    for (const std::size_t piece : {0, 1000}) {
      EXPECT_EQ(ScanAll(input, piece).events, expected) << Show(ScanAll(input, piece).events);
    }
  }
}

// A frame whose end is not where the next frame starts, nor followed by zeros up to one, is
// damaged and part of the broken stretch: a frame size one bit off, a sector zeroed in the
// middle of a frame (its end zero, then the rest of the next one), a sample dropped. Where the
// frame ends in zeros that run on past its end, the damage is known to start with them; the
// input whole and in pieces, so that 50 sectors of zeros take the frame's bytes out of the
// window before the stream is found again. So is a frame whose end was zeroed, whatever follows
// the zeros (a pause, the stream, the end of the input, music): more zeros of its own than the
// frames before it end in (none here) are damage from the first of them, in every form.
TEST(DtsScanner, AFrameThatDoesNotEndWhereItSaysIsBroken) {
  const std::vector<Bytes> frames = Frames(FrameFields{}, 80, 80);
  struct Case {
    std::string what;
    TestForm form;
    std::function<void(Bytes&)> damage;  // of the stream of 80 frames in `form`
    std::uint64_t brokenAt;              // the first damaged frame
    std::uint64_t damagedAt;             // its first damaged byte, as far as it can be known
    std::size_t frames;                  // whole frames left
  };
  constexpr std::uint64_t k3 = 3 * 1792;  // frame 3, 16be
  std::vector<Case> cases = {
      {"frame 3's size one byte short", TestForm::k16be, [](Bytes& b) { b[k3 + 7] ^= 0x10; }, k3,
       k3, 79},
      {"a sector zeroed from inside frame 3", TestForm::k16be,
       [](Bytes& b) { std::fill_n(b.begin() + k3 + 1000, 2352, 0); }, k3, k3 + 1000, 78},
      {"a sector zeroed from frame 4's sync on", TestForm::k16be,
       [](Bytes& b) { std::fill_n(b.begin() + 4 * 1792, 2352, 0); }, k3, 4 * 1792, 77},
      {"50 sectors zeroed from inside frame 3", TestForm::k16be,
       [](Bytes& b) { std::fill_n(b.begin() + k3 + 1000, 50 * 2352, 0); }, k3, k3 + 1000, 13},
      // The word before the zeros has a zero byte of its own, next to them.
      {"a sector zeroed from inside frame 3, 14le", TestForm::k14le,
       [](Bytes& b) {
         b[3 * 2048 + 999] = 0;
         std::fill_n(b.begin() + 3 * 2048 + 1000, 2352, 0);
       },
       3 * 2048, 3 * 2048 + 1000, 78},
      {"a sample dropped inside frame 3", TestForm::k16be,
       [](Bytes& b) { b.erase(b.begin() + k3 + 900, b.begin() + k3 + 904); }, k3, k3, 79},
  };
  for (const Form f : dts::kAllForms) {
    const TestForm form = ToTestForm(f);
    const std::uint64_t n = dts::IsFourteenBit(f) ? 2048 : 1792;  // a frame's bytes in the form
    // The last `count` bytes before `end` zeroed, the byte before them not 0.
    const auto zeroed = [](Bytes& b, std::uint64_t end, std::uint64_t count) {
      std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(end - count), count, 0);
      b[end - count - 1] |= 0x10;
    };
    const auto at = [](Bytes& b, std::uint64_t offset) {
      return b.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    const std::string in = std::string(", ") + std::string(dts::FormName(f));
    const std::vector<Case> zeros = {
        {"frame 39's last 700 bytes zeroed, then a pause and the stream", form,
         [=](Bytes& b) {
           zeroed(b, 40 * n, 700);
           b.insert(at(b, 40 * n), 352800, 0);
         },
         39 * n, 40 * n - 700, 79},
        {"frame 39's last 700 bytes zeroed, then fewer zeros than a frame and the stream", form,
         [=](Bytes& b) {
           zeroed(b, 40 * n, 700);
           b.insert(at(b, 40 * n), 100, 0);
         },
         39 * n, 40 * n - 700, 79},
        {"frame 39's last 700 bytes zeroed, then junk and the stream", form,
         [=](Bytes& b) {
           zeroed(b, 40 * n, 700);
           const Bytes junk = RandomBytes(777, 81);
           b.insert(at(b, 40 * n), junk.begin(), junk.end());
         },
         39 * n, 40 * n - 700, 79},
        {"frame 39's last 700 bytes zeroed, then a pause and music to the end", form,
         [=](Bytes& b) {
           zeroed(b, 40 * n, 700);
           b.resize(40 * n);
           b.resize(40 * n + 352800);
           const Bytes music = RandomBytes(5000, 82);
           b.insert(b.end(), music.begin(), music.end());
         },
         39 * n, 40 * n - 700, 39},
        {"frame 39's last 700 bytes zeroed, then junk to the end", form,
         [=](Bytes& b) {
           zeroed(b, 40 * n, 700);
           b.resize(40 * n);
           const Bytes junk = RandomBytes(777, 83);
           b.insert(b.end(), junk.begin(), junk.end());
         },
         39 * n, 40 * n - 700, 39},
        {"frame 39's last 700 bytes zeroed, then zeros to the end", form,
         [=](Bytes& b) {
           zeroed(b, 40 * n, 700);
           b.resize(40 * n);
           b.resize(40 * n + 588);
         },
         39 * n, 40 * n - 700, 39},
        {"the input's last 66 bytes zeroed, 2 more than a frame may end in", form,
         [=](Bytes& b) { zeroed(b, b.size(), 66); }, 79 * n, 80 * n - 66, 79},
        // 2800 bytes: the last frame and the end of the one before it.
        {"the last 700 samples zeroed", form, [=](Bytes& b) { zeroed(b, b.size(), 2800); }, 78 * n,
         80 * n - 2800, 78},
    };
    for (const Case& c : zeros)
      cases.push_back({c.what + in, c.form, c.damage, c.brokenAt, c.damagedAt, c.frames});
  }
  for (const Case& c : cases) {
    Bytes input = InForm(Joined(frames), c.form);
    c.damage(input);
    const Scan scan = ScanAll(input);
    SCOPED_TRACE(c.what);
    ExpectCoverage(scan.events, input.size());
    const auto broken = std::find_if(scan.events.begin(), scan.events.end(),
                                     [](const Event& e) { return !e.frame; });
    ASSERT_NE(broken, scan.events.end()) << Show(scan.events);
    EXPECT_EQ(broken->kind, Gap::Kind::kBroken);
    EXPECT_EQ(broken->offset, c.brokenAt) << Show(scan.events);
    EXPECT_EQ(broken->offset + broken->intact, c.damagedAt) << Show(scan.events);
    std::size_t whole = 0;
    for (const Event& e : scan.events) {
      if (!e.frame) continue;
      ++whole;
      // Every frame reported is one of the frames made, byte for byte.
      EXPECT_NE(std::find(frames.begin(), frames.end(), e.bytes), frames.end()) << Show(e);
    }
    EXPECT_EQ(whole, c.frames) << Show(scan.events);
    EXPECT_EQ(ScanAll(input, 1000).events, scan.events);
    std::vector<Event> described = scan.events;
    for (Event& e : described) e.bytes.clear();
    EXPECT_EQ(ScanAll(input, 1000, false).events, described);
  }
}

// A frame of a run whose last `tail` bytes (in its form) were zeroed, `after` zeros after it.
struct ZeroedTail {
  std::size_t tail;
  std::size_t after;
  bool damaged = false;
};

// The frames of `pieces` in `form`, one after the other, and the events a scan must give of them.
std::pair<Bytes, std::vector<Event>> ZeroedTails(const std::vector<ZeroedTail>& pieces, Form form) {
  Bytes input;
  std::vector<Event> expected;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const ZeroedTail& p = pieces[i];
    Bytes carried = InForm(MakeFrame(FrameFields{}, 100 + i), ToTestForm(form));
    std::fill(carried.end() - static_cast<std::ptrdiff_t>(p.tail), carried.end(), 0);
    carried[carried.size() - p.tail - 1] |= 0x10;
    if (p.damaged) {
      expected.push_back(GapEvent(Gap::Kind::kBroken, input.size(), carried.size(), false));
      expected.back().intact = carried.size() - p.tail;
    } else {
      expected.push_back(FrameEvent(input.size(), carried.size(), {}));
      expected.back().frameBytes = 1792;
    }
    input.insert(input.end(), carried.begin(), carried.end());
    if (p.after == 0) continue;
    const bool last = i + 1 == pieces.size();
    expected.push_back(
        GapEvent(last ? Gap::Kind::kTrailing : Gap::Kind::kSilence, input.size(), p.after, true));
    input.insert(input.end(), p.after, 0);
  }
  return {input, expected};
}

// Zeros or the end of the input after a frame do not show where its own bytes end: only how many
// zero bytes they end in does. As many as a frame of its run (back to back with the next, since
// the last gap) ends in, or up to 64, are its own (ffmpeg's frames end in up to 15); more are
// damage, from the first of them, before a pause, padding or the end of the input, in every form,
// whole and in pieces, converted or not. The frame the search found the stream at is whole by
// what found it.
TEST(DtsScanner, AFrameEndingInMoreZerosThanItsRunIsBroken) {
  constexpr std::size_t kPause = 352800;
  const std::vector<std::pair<const char*, std::vector<ZeroedTail>>> cases = {
      {"ffmpeg's: up to 15 zeros, before a pause and at the end",
       {{15, 0}, {15, kPause}, {15, 0}, {15, 0}}},
      {"64 zeros before a pause and at the end", {{0, 0}, {64, kPause}, {0, 0}, {64, 0}}},
      {"66 zeros before a pause and at the end",
       {{0, 0}, {66, kPause, true}, {0, 0}, {66, 0, true}}},
      {"66 zeros, then zeros to the end", {{0, 0}, {0, 0}, {66, 588, true}}},
      {"66 zeros, then fewer zeros than a header to the end", {{0, 0}, {0, 0}, {66, 6, true}}},
      {"a run whose frames end in 300 zeros: as many are the frame's own, more are not",
       {{300, 0}, {300, kPause}, {300, 0}, {302, 0, true}}},
      {"the run starts again after a pause", {{300, 0}, {0, kPause}, {0, 0}, {300, 0, true}}},
      {"padding after every frame is not its own", {{10, 4}, {10, 4}, {10, 4}}},
      {"a frame padded, 300 zeros of its own", {{0, 4}, {300, 4, true}, {0, 4}, {0, 0}}},
      {"the frame the search found the stream at", {{300, 4}, {0, 4}, {0, 4}}},
  };
  for (const auto& [what, pieces] : cases) {
    for (const Form form : dts::kAllForms) {
      SCOPED_TRACE(std::string(what) + ", " + std::string(dts::FormName(form)));
      const auto [input, expected] = ZeroedTails(pieces, form);
      for (const std::size_t piece : {0, 1000}) {
        for (const bool convert : {true, false}) {
          Scan scan = ScanAll(input, piece, convert);
          for (Event& e : scan.events) e.bytes.clear();
          EXPECT_EQ(scan.events, expected) << Show(scan.events);
        }
      }
    }
  }
}

// A stream cut inside its last frame says so in its trailing gap; one whose last frame lost its
// end to zeros, with a stray byte after them, does not: that frame is damage, and what trails it
// is no frame cut short.
TEST(DtsScanner, AFrameCutShortIsMarked) {
  struct Cut : dts::ScanSink {
    void OnFrame(const dts::Frame& /*frame*/) override {}
    void OnGap(const Gap& gap) override { cut = gap.cutFrame; }
    bool cut = false;
  };
  Bytes cut = MakeStream(FrameFields{}, 3, 90);
  cut.resize(cut.size() - 500);
  Bytes zeroed = MakeStream(FrameFields{}, 3, 91);
  std::fill(zeroed.end() - 300, zeroed.end(), 0);
  zeroed[zeroed.size() - 301] |= 0x10;
  zeroed = Cat({zeroed, Bytes(1000, 0), {0x55}});
  for (const auto& [input, expected] : {std::pair{cut, true}, std::pair{zeroed, false}}) {
    Cut sink;
    dts::Scanner scanner(sink);
    scanner.Push(input);
    scanner.Finish();
    EXPECT_EQ(sink.cut, expected) << input.size();
  }
}

// A stream whose first frame begins with bytes that stood before it over and over, nearly a
// frame's worth each time (each such place refused by the unit after its frame), is found at its
// first frame: the search that passes over repeated bytes stops short of what the place reads.
TEST(DtsScanner, AStreamAfterRepeatsOfItsOwnFirstBytes) {
  const Bytes stream = MakeStream(FrameFields{}, 4, 60);
  ASSERT_NE(stream[1791], stream[0]);  // the repeats end where the first frame's last byte is
  Bytes input;
  for (int i = 0; i < 40; ++i) input.insert(input.end(), stream.begin(), stream.begin() + 1791);
  const std::size_t before = input.size();
  input = Cat({input, stream});
  for (const std::size_t piece : {0, 4096}) {
    const Scan scan = ScanAll(input, piece, false);
    ASSERT_EQ(scan.events.size(), 5u) << Show(scan.events);
    EXPECT_EQ(scan.events[0], GapEvent(Gap::Kind::kLeading, 0, before, false));
  }
}

// `count` core frames, each followed by substreams of `substreams`, each frame's bytes alone.
std::vector<Bytes> HdFrames(const std::vector<SubstreamFields>& substreams, std::uint32_t count) {
  std::vector<Bytes> frames;
  for (std::uint32_t i = 0; i < count; ++i) {
    Bytes frame = MakeFrame(FrameFields{}, 10 * i);
    for (const SubstreamFields& fields : substreams) {
      frame =
          Cat({frame, MakeSubstream(fields, 10 * i + static_cast<std::uint32_t>(frame.size()))});
    }
    frames.push_back(frame);
  }
  return frames;
}

// The events of frames worked out by ExpectedEvents, as frames of CD cores (1792 bytes) with
// `extension` bytes of substreams each, their bytes kept or not.
std::vector<Event> AsHdFrames(std::vector<Event> events, std::uint32_t extension, bool bytes) {
  for (Event& e : events) {
    if (!bytes) e.bytes.clear();
    if (!e.frame) continue;
    e.frameBytes = 1792;
    e.extension = extension;
  }
  return events;
}

// DTS-HD: each core frame followed by extension substreams, which belong to its frame: their
// bytes follow the core's in Frame::bytes, and the next core frame is where the last one ends. In
// every form (wavwrap carries a DTS-HD stream in 14le), with the short and the long sizes, one
// substream or up to four (one of each index), of an odd size (a 16le frame then starts a byte
// into a word, a 14-bit one off the word grid), after junk, whole and in pieces, converted or only
// described.
TEST(DtsScanner, ExtensionSubstreamsArePartOfTheirFrame) {
  const std::vector<std::pair<const char*, std::vector<SubstreamFields>>> cases = {
      {"short sizes", {SubstreamFields{}}},
      {"long sizes", {{.longSizes = 1, .headerBytes = 300, .bytes = 70000}}},
      {"an odd size", {{.bytes = 2051}}},
      {"two substreams", {{.index = 0, .bytes = 600}, {.index = 1, .longSizes = 1, .bytes = 43}}},
      {"four, the most",
       {{.bytes = 20},
        {.index = 1, .bytes = 21},
        {.index = 2, .bytes = 22},
        {.index = 3, .bytes = 23}}},
  };
  for (const auto& [what, substreams] : cases) {
    const std::vector<Bytes> frames = HdFrames(substreams, 6);  // an odd size ends on a whole word
    const auto extension = static_cast<std::uint32_t>(frames[0].size() - 1792);
    for (const Form form : dts::kAllForms) {
      for (const std::size_t offset : {0, 3}) {
        SCOPED_TRACE(std::string(what) + ", " + std::string(dts::FormName(form)) + " at " +
                     std::to_string(offset));
        const Bytes input = Cat({RandomBytes(offset, 1), InForm(Joined(frames), ToTestForm(form))});
        const std::vector<Event> plain = ExpectedEvents(form, frames, offset, false, 0);
        for (const std::size_t piece : {0, 1000, 4097}) {
          const Scan scan = ScanAll(input, piece);
          EXPECT_EQ(scan.events, AsHdFrames(plain, extension, true)) << "pieces of " << piece;
          EXPECT_EQ(scan.form, form);
        }
        EXPECT_EQ(ScanAll(input, 0, false).events, AsHdFrames(plain, extension, false));
      }
    }
  }
}

// A substream whose sizes do not lead to the next core frame (or to the end of the input) is
// damage, as a core frame's size is: its frame begins a broken stretch, and the stream is found
// again after it. So is a substream header whose sizes no substream has, and a fifth substream
// after one core frame. In every form.
TEST(DtsScanner, ASubstreamThatDoesNotLeadToTheNextFrameIsBroken) {
  // Frames of 1792 + 1001 bytes, whole 14-bit words (as the bytes that stand in frame 3), so that
  // the frames after the damage start on the word grid, where a 14-bit stream is found again.
  struct Case {
    const char* what;
    std::vector<SubstreamFields> substreams;  // after core frame 3; 1001 bytes after the others
    std::size_t actual;                       // the bytes that stand after it
  };
  const std::vector<Case> cases = {
      {"its size a byte short", {{.bytes = 1000}}, 1001},
      {"its size a byte long", {{.bytes = 1002}}, 1001},
      {"a header longer than the substream", {{.headerBytes = 200, .bytes = 105}}, 105},
      {"a header shorter than its own fields", {{.headerBytes = 8, .bytes = 105}}, 105},
      {"five substreams",
       {{.bytes = 200},
        {.index = 1, .bytes = 200},
        {.index = 2, .bytes = 200},
        {.index = 3, .bytes = 200},
        {.bytes = 201}},
       1001},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> frames;
    for (std::uint32_t i = 0; i < 8; ++i) {
      Bytes frame = MakeFrame(FrameFields{}, 10 * i);
      if (i != 3) {
        frames.push_back(Cat({frame, MakeSubstream({.bytes = 1001}, 10 * i + 1)}));
        continue;
      }
      Bytes after;
      for (const SubstreamFields& fields : c.substreams) {
        after = Cat({after, MakeSubstream(fields, 10 * i + after.size())});
      }
      after.resize(c.actual);  // the sizes say otherwise: the bytes that stand there
      after.back() |= 0x80;    // not 0, which would pass for padding before the next frame
      frames.push_back(Cat({frame, after}));
    }
    for (const Form form : dts::kAllForms) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::string(dts::FormName(form)));
      const Bytes input = InForm(Joined(frames), ToTestForm(form));
      Scan scan = ScanAll(input);
      EXPECT_EQ(ScanAll(input, 999).events, scan.events);
      // Where in the frame its damage starts is today's rules' guess (Gap::intactBytes), not
      // what this test is about.
      for (Event& e : scan.events) e.intact = 0;
      std::vector<Event> whole = ExpectedEvents(form, frames, 0, false, 0);
      std::vector<Event> expected(whole.begin(), whole.begin() + 3);
      const std::uint64_t brokenAt = whole[2].offset + whole[2].length;  // frames share words
      expected.push_back(GapEvent(Gap::Kind::kBroken, brokenAt, whole[4].offset - brokenAt, false));
      expected.insert(expected.end(), whole.begin() + 4, whole.end());
      EXPECT_EQ(scan.events, AsHdFrames(expected, 1001, true)) << Show(scan.events);
    }
  }
}

// The end of the input inside a substream cuts its frame short: the trailing gap, marked as a frame
// cut short. Inside a substream's header (fewer bytes than its sizes need) it leaves too little for
// another header after the core frame, which is then whole, and the rest is a header cut short.
TEST(DtsScanner, AStreamCutInsideASubstream) {
  const Bytes stream = MakeHdStream(FrameFields{}, SubstreamFields{}, 3, 60);
  constexpr std::size_t kFrame = 1792 + 1000;
  struct Case {
    std::size_t keep;    // bytes of the stream
    std::size_t frames;  // whole frames
    bool cut;            // the trailing gap holds a frame cut short
  };
  for (const Case& c : {Case{2 * kFrame + 1792 + 500, 2, true},
                        Case{2 * kFrame + 1792 + 10, 2, true}, Case{2 * kFrame + 1792 + 9, 3, true},
                        Case{2 * kFrame + 1792, 3, false}, Case{3 * kFrame, 3, false}}) {
    for (const TestForm form : {TestForm::k16be, TestForm::k16le}) {
      SCOPED_TRACE(std::to_string(c.keep) + " bytes, form " +
                   std::to_string(static_cast<int>(form)));
      const Bytes input =
          InForm(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.keep)), form);
      struct Sink : dts::ScanSink {
        void OnFrame(const dts::Frame& /*frame*/) override { ++frames; }
        void OnGap(const Gap& gap) override { cut = gap.cutFrame; }
        std::size_t frames = 0;
        bool cut = false;
      } sink;
      dts::Scanner scanner(sink);
      scanner.Push(input);
      scanner.Finish();
      EXPECT_EQ(sink.frames, c.frames);
      EXPECT_EQ(sink.cut, c.cut);
      ExpectCoverage(ScanAll(input, 100).events, input.size());
    }
  }
}

// The sync search refuses a sync word whose header holds a sample rate code that stands for no
// frequency before it reads the header, 64 places at a time and one by one near the end: what it
// refuses is exactly what the header parser refuses, in every form, wherever the place falls.
TEST(DtsScanner, TheSearchRefusesWhatTheParserRefuses) {
  for (int code = 0; code < 16; ++code) {
    const bool valid = dts::ParseCoreHeader(MakeFrame({.sfreq = code}, 1)).header.has_value();
    const Bytes stream = MakeStream({.sfreq = code}, 2, 1);
    for (const Form form : dts::kAllForms) {
      for (const std::size_t offset : {0, 1, 31, 33, 63, 64, 100}) {
        const Bytes input = Cat({RandomBytes(offset, 2), InForm(stream, ToTestForm(form))});
        EXPECT_EQ(ScanAll(input).form.has_value(), valid)
            << "code " << code << ", " << dts::FormName(form) << " at " << offset;
      }
    }
  }
}

// Bytes that repeat (a frame's first 19 bytes over and over, sync words back to back) are passed
// over at once; where they stop repeating, every place is tried again, so that a stream right
// after them is found where it starts, in every form and however the input is cut.
TEST(DtsScanner, AStreamAfterBytesThatRepeat) {
  const Bytes frame = MakeFrame(FrameFields{}, 70);
  const Bytes stream = MakeStream(FrameFields{}, 3, 71);
  for (const Form form : dts::kAllForms) {
    const Bytes carried = InForm(frame, ToTestForm(form));
    const Bytes unit19(carried.begin(), carried.begin() + 19);
    const Bytes sync(carried.begin(), carried.begin() + (dts::IsFourteenBit(form) ? 6 : 4));
    for (const Bytes& unit : {unit19, sync}) {
      for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, unit.size() - 1}) {
        Bytes repeated;
        while (repeated.size() < 200000) repeated.insert(repeated.end(), unit.begin(), unit.end());
        repeated.resize(repeated.size() - cut);  // the last unit cut short, or not
        const Bytes input = Cat({repeated, InForm(stream, ToTestForm(form))});
        SCOPED_TRACE(std::string(dts::FormName(form)) + ", units of " +
                     std::to_string(unit.size()) + ", the last one cut by " + std::to_string(cut));
        for (const std::size_t piece : {0, 4096, 65536 + 17}) {
          const Scan scan = ScanAll(input, piece, false);
          ASSERT_EQ(scan.events.size(), 4u) << Show(scan.events);
          EXPECT_EQ(scan.events[0], GapEvent(Gap::Kind::kLeading, 0, repeated.size(), false));
          EXPECT_EQ(scan.form, form);
        }
      }
    }
  }
}

// Where one valid header stands at nearly every place (a header and random bytes, over and
// over), the search refuses each place at once by the unit after its frame, and a place whose
// header is the last one refused by the same test; where that unit is a random byte that may
// start what follows a frame, the place is tried in full. A stream that starts with that very
// header, or with one of frames of another size, is found where it starts, in every form and
// however the input is cut.
TEST(DtsScanner, AStreamAmongPlacesRefusedTogether) {
  const Bytes header = MakeFrame(FrameFields{}, 80);
  // The header's bytes in each form, and units long enough that the unit after each place's
  // frame (1792 bytes on: 1792, or 2048 in 14 bits) falls among the random bytes.
  struct Case {
    Form form;
    std::size_t span;
    std::size_t unit;
  };
  for (const Case c : {Case{Form::k16be, 11, 23}, Case{Form::k16le, 12, 20},
                       Case{Form::k14be, 14, 26}, Case{Form::k14le, 14, 26}}) {
    const Bytes carried = InForm(header, ToTestForm(c.form));
    for (const FrameFields& fields : {FrameFields{}, FrameFields{.fsize = 2047}}) {
      const Bytes stream = InForm(MakeStream(fields, 3, 81), ToTestForm(c.form));
      for (const std::size_t cut : {0, 5, 33, 63}) {
        Bytes run = RandomBytes(120000 - cut, 82);
        for (std::size_t at = 0; at + c.span <= run.size(); at += c.unit) {
          std::copy(carried.begin(), carried.begin() + static_cast<std::ptrdiff_t>(c.span),
                    run.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const Bytes input = Cat({run, stream});
        SCOPED_TRACE(std::string(dts::FormName(c.form)) + ", frames of " +
                     std::to_string(fields.fsize + 1) + " bytes, the run cut by " +
                     std::to_string(cut));
        for (const std::size_t piece : {0, 4096, 16384 + 17}) {
          const Scan scan = ScanAll(input, piece, false);
          ASSERT_EQ(scan.events.size(), 4u) << Show(scan.events);
          EXPECT_EQ(scan.events[0], GapEvent(Gap::Kind::kLeading, 0, run.size(), false));
          EXPECT_EQ(scan.form, c.form);
        }
      }
    }
  }
}

}  // namespace

#include "iec61937.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dts_frames.h"
#include "dts_sync_search.h"

namespace {

using dts::WordOrder;

// What the scanner reported, one entry per event, in order.
struct Event {
  bool burst = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  Bytes frame;                           // bursts
  int dataType = 0;                      // bursts
  int bitstream = 0;                     // bursts
  bool error = false;                    // bursts
  bool allZero = false;                  // gaps
  WordOrder order = WordOrder::kLittle;  // bursts
  int typeInfo = 0;                      // bursts
  std::uint32_t payloadBits = 0;         // bursts

  bool operator==(const Event&) const = default;
};

std::string Show(const std::vector<Event>& events) {
  std::string text;
  for (const Event& e : events) {
    text += (e.burst ? "burst " + std::to_string(e.dataType) + " (" +
                           std::to_string(e.frame.size()) + ")"
                     : std::string(e.allZero ? "zero gap" : "gap")) +
            "@" + std::to_string(e.offset) + "+" + std::to_string(e.length) + "\n";
  }
  return text;
}

void PrintTo(const Event& e, std::ostream* os) { *os << Show({e}); }

class Recorder : public dts::BurstSink {
 public:
  void OnBurst(const dts::DtsBurst& b) override {
    EXPECT_EQ(b.frame.size(), b.header.frameBytes);
    events.push_back({true, b.offset, b.length, Bytes(b.frame.begin(), b.frame.end()), b.dataType,
                      b.bitstreamNumber, b.errorFlag, false, b.order, b.typeInfo, b.payloadBits});
  }
  void OnGap(const dts::BurstGap& gap) override {
    events.push_back({false, gap.offset, gap.length, {}, 0, 0, false, gap.allZero});
  }
  std::vector<Event> events;
};

// `input` pushed in pieces of `piece` bytes (all at once when 0).
std::vector<Event> ScanAll(const Bytes& input, std::size_t piece = 0) {
  Recorder recorder;
  dts::BurstScanner scanner(recorder);
  if (piece == 0) piece = std::max<std::size_t>(input.size(), 1);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    scanner.Push({input.data() + at, std::min(piece, input.size() - at)});
  }
  scanner.Push({});
  scanner.Finish();
  EXPECT_EQ(scanner.BurstCount(),
            static_cast<std::uint64_t>(std::count_if(recorder.events.begin(), recorder.events.end(),
                                                     [](const Event& e) { return e.burst; })));
  // Every byte once, in order.
  std::uint64_t at = 0;
  for (const Event& e : recorder.events) {
    EXPECT_EQ(e.offset, at) << Show(recorder.events);
    EXPECT_GT(e.length, 0u);
    at = e.offset + e.length;
  }
  EXPECT_EQ(at, input.size()) << Show(recorder.events);
  return recorder.events;
}

Bytes Word(std::uint16_t word, WordOrder order) {
  const auto hi = static_cast<std::uint8_t>(word >> 8);
  const auto lo = static_cast<std::uint8_t>(word);
  return order == WordOrder::kBig ? Bytes{hi, lo} : Bytes{lo, hi};
}

// A burst as a sender writes it: Pa, Pb, Pc, Pd, the frame's 16be words (a last odd byte in the
// high half of a word of its own), then zeros to `period` bytes (none when 0).
Bytes Burst(const Bytes& frame, std::uint16_t pc, WordOrder order, std::size_t period,
            std::uint16_t pd = 0) {
  if (pd == 0) pd = static_cast<std::uint16_t>(frame.size() * 8);
  Bytes burst = Cat({Word(0xF872, order), Word(0x4E1F, order), Word(pc, order), Word(pd, order)});
  for (std::size_t i = 0; i < frame.size(); i += 2) {
    const std::uint8_t low = i + 1 < frame.size() ? frame[i + 1] : 0;
    const Bytes w = Word(static_cast<std::uint16_t>(frame[i] << 8 | low), order);
    burst.insert(burst.end(), w.begin(), w.end());
  }
  if (burst.size() < period) burst.resize(period, 0);
  return burst;
}

Event BurstEvent(std::uint64_t offset, const Bytes& frame, int type, int bitstream = 0,
                 bool error = false, WordOrder order = WordOrder::kLittle) {
  return {.burst = true,
          .offset = offset,
          .length = 8 + (frame.size() + 1) / 2 * 2,
          .frame = frame,
          .dataType = type,
          .bitstream = bitstream,
          .error = error,
          .order = order,
          .payloadBits = static_cast<std::uint32_t>(8 * frame.size())};
}
Event GapEvent(std::uint64_t offset, std::uint64_t length, bool allZero) {
  return {false, offset, length, {}, 0, 0, false, allZero};
}

// The data types a sender writes for DTS types I, II and III, and the samples each carries.
TEST(BurstScanner, NamesTheDataTypesOfDts) {
  EXPECT_EQ(dts::kBurstTypeDts1, 11);
  EXPECT_EQ(dts::kBurstTypeDts2, 12);
  EXPECT_EQ(dts::kBurstTypeDts3, 13);
  EXPECT_EQ(dts::BurstSamples(11), 512);
  EXPECT_EQ(dts::BurstSamples(12), 1024);
  EXPECT_EQ(dts::BurstSamples(13), 2048);
}

// Three frames of each DTS type, in both word orders, back to back at their period: what
// `ffmpeg -f spdif` writes (with `-spdif_flags be` for the big-endian words).
TEST(BurstScanner, FindsEveryFrameOfEachTypeInBothWordOrders) {
  const struct {
    int type;
    FrameFields fields;
    std::size_t period;
  } types[] = {
      {11, {}, 2048},                            // a CD-rate frame: 512 samples, 1792 bytes
      {11, {.fsize = 1023, .sfreq = 13}, 2048},  // 48 kHz, 768 kbit/s
      {12, {.nblks = 31, .fsize = 4087}, 4096},  // the largest a type II period holds
      {13, {.nblks = 63, .fsize = 2999}, 8192},
      {11, {.fsize = 1790}, 2048},  // an odd size: the last byte alone in its word
  };
  for (const auto& t : types) {
    for (WordOrder order : {WordOrder::kLittle, WordOrder::kBig}) {
      SCOPED_TRACE(std::to_string(t.type) + " " + std::to_string(t.fields.fsize + 1) +
                   (order == WordOrder::kBig ? " be" : " le"));
      Bytes input;
      std::vector<Event> expected;
      for (std::uint32_t i = 0; i < 3; ++i) {
        const Bytes frame = MakeFrame(t.fields, 10 + i);
        const Event burst = BurstEvent(input.size(), frame, t.type, 0, false, order);
        expected.push_back(burst);
        if (burst.length < t.period) {
          expected.push_back(GapEvent(burst.offset + burst.length, t.period - burst.length, true));
        }
        input = Cat({input, Burst(frame, static_cast<std::uint16_t>(t.type), order, t.period)});
      }
      EXPECT_EQ(ScanAll(input), expected) << Show(ScanAll(input));
    }
  }
}

// Bursts anywhere, after bytes that are no burst (a header, an odd count of them), pushed in
// pieces of every size: the same events each time.
TEST(BurstScanner, FindsBurstsAtAnyOffsetInPiecesOfAnySize) {
  const Bytes a = MakeFrame({}, 1);
  const Bytes b = MakeFrame({}, 2);
  const Bytes c = MakeFrame({}, 3);
  const Bytes junk = RandomBytes(45, 4);
  const Bytes input = Cat({junk, Burst(a, 11, WordOrder::kLittle, 2048), Bytes(3, 0),
                           Burst(b, 11, WordOrder::kLittle, 0), RandomBytes(5, 5),
                           Burst(c, 11 | 0x80 | 5 << 13, WordOrder::kBig, 2048)});
  const std::vector<Event> expected = {
      GapEvent(0, 45, false),
      BurstEvent(45, a, 11),
      GapEvent(45 + 1800, 248 + 3, true),
      BurstEvent(45 + 2048 + 3, b, 11),
      GapEvent(45 + 2048 + 3 + 1800, 5, false),
      BurstEvent(45 + 2048 + 3 + 1800 + 5, c, 11, 5, true, WordOrder::kBig),
      GapEvent(45 + 2048 + 3 + 1800 + 5 + 1800, 248, true),
  };
  for (std::size_t piece : {0, 1, 2, 7, 8, 9, 1000, 2047, 2048, 4099}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(ScanAll(input, piece), expected) << Show(ScanAll(input, piece));
  }
}

// Pc's fields and Pd reach the sink as the sender wrote them: a payload longer than the frame
// (here an extension after the core) keeps its length in bits, and the frame is the core alone.
TEST(BurstScanner, HandsOnTheBurstInfoAndThePayloadLength) {
  const Bytes frame = MakeFrame({}, 9);
  const Bytes payload = Cat({frame, RandomBytes(101, 10)});
  const std::uint16_t pc = 11 | 0x80 | 0x15 << 8 | 3 << 13;
  for (WordOrder order : {WordOrder::kLittle, WordOrder::kBig}) {
    SCOPED_TRACE(order == WordOrder::kBig ? "be" : "le");
    const std::vector<Event> events = ScanAll(Burst(payload, pc, order, 2048));
    ASSERT_EQ(events.size(), 2u) << Show(events);
    const Event expected{.burst = true,
                         .offset = 0,
                         .length = 8 + 1894,
                         .frame = frame,
                         .dataType = 11,
                         .bitstream = 3,
                         .error = true,
                         .order = order,
                         .typeInfo = 0x15,
                         .payloadBits = 8 * 1893};
    EXPECT_EQ(events[0], expected);
    EXPECT_EQ(events[1], GapEvent(8 + 1894, 2048 - 8 - 1894, true));
  }
}

// What is not a DTS burst of a whole frame passes into a gap, and the search goes on.
TEST(BurstScanner, PassesOverWhatIsNoWholeDtsBurst) {
  const Bytes frame = MakeFrame({}, 6);
  Bytes badHeader = frame;
  badHeader[3] ^= 1;  // the sync word
  const Bytes next = Burst(frame, 11, WordOrder::kLittle, 2048);
  const struct {
    const char* name;
    Bytes burst;
  } cases[] = {
      {"AC-3", Burst(frame, 1, WordOrder::kLittle, 2048)},
      {"a pause", Burst(Bytes(32, 0), 3, WordOrder::kLittle, 2048, 32)},
      {"data type 11 with bits 5 and 6", Burst(frame, 11 | 0x60, WordOrder::kLittle, 2048)},
      {"data type 14", Burst(frame, 14, WordOrder::kLittle, 2048)},
      {"no core header", Burst(badHeader, 11, WordOrder::kLittle, 2048)},
      {"1024 samples in type I", Burst(MakeFrame({.nblks = 31}, 7), 11, WordOrder::kLittle, 2048)},
      {"512 samples in type II", Burst(frame, 12, WordOrder::kLittle, 4096)},
      {"Pd shorter than the frame",
       Burst(frame, 11, WordOrder::kLittle, 2048, static_cast<std::uint16_t>(1791 * 8))},
      {"Pd past the period", Burst(frame, 11, WordOrder::kLittle, 2048, 2041 * 8)},
      {"Pd shorter than a header", Burst(frame, 11, WordOrder::kLittle, 2048, 10 * 8)},
      {"words in the other order",
       [&] {
         Bytes b = Burst(frame, 11, WordOrder::kLittle, 2048);
         std::swap(b[0], b[1]);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = Cat({c.burst, next});
    const std::vector<Event> events = ScanAll(input);
    ASSERT_EQ(events.size(), 3u) << Show(events);
    EXPECT_EQ(events[0], GapEvent(0, c.burst.size(), false));
    EXPECT_EQ(events[1], BurstEvent(c.burst.size(), frame, 11));
  }
}

// A burst that the end of the input cuts short, even by one byte, is a gap; so are a preamble
// alone and bytes too few to hold one.
TEST(BurstScanner, ABurstCutShortByTheEndIsAGap) {
  const Bytes frame = MakeFrame({}, 8);
  const Bytes whole = Burst(frame, 11, WordOrder::kBig, 0);
  for (std::size_t cut :
       {std::size_t{1}, std::size_t{2}, std::size_t{1000}, whole.size() - 8, whole.size() - 5}) {
    SCOPED_TRACE(cut);
    const Bytes input = Cat({Burst(frame, 11, WordOrder::kBig, 2048),
                             Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut))});
    const std::vector<Event> events = ScanAll(input, 100);
    ASSERT_EQ(events.size(), 2u) << Show(events);
    EXPECT_EQ(events[0], BurstEvent(0, frame, 11, 0, false, WordOrder::kBig));
    EXPECT_EQ(events[1], GapEvent(1800, 248 + whole.size() - cut, false));
  }
  EXPECT_TRUE(ScanAll({}).empty());
  EXPECT_EQ(ScanAll(Bytes(7, 0)), std::vector<Event>{GapEvent(0, 7, true)});
}

// The search for a preamble's first word: either byte order, anywhere in a run of 16 that the
// vector search takes at once or in the bytes after the last such run, and at the last position,
// whose second byte is the one past `to`; a lone half of the pair is no match.
TEST(FindBytePair, FindsThePairInEitherOrderAtEveryPlace) {
  struct Case {
    std::size_t size;  // of the search, [0, size); the byte at `size` is readable
    std::size_t at;    // where the pair is put (at >= size: nowhere)
    bool swapped;
    std::size_t found;
  };
  const Case cases[] = {
      {40, 0, false, 0},   {40, 15, false, 15}, {40, 16, true, 16},  {40, 31, true, 31},
      {40, 37, false, 37}, {40, 39, true, 39},  {40, 40, false, 40}, {5, 4, true, 4},
      {40, 99, false, 40}, {0, 99, false, 0},
  };
  for (const Case& c : cases) {
    // Halves of the pair alone, every other byte, and the pair itself with zeros around it.
    Bytes w(c.size + 1, 0);
    for (std::size_t i = 0; i < w.size(); i += 2) w[i] = i % 4 == 0 ? 0x72 : 0xF8;
    if (c.at + 1 <= c.size) {
      if (c.at > 0) w[c.at - 1] = 0;
      w[c.at] = c.swapped ? 0xF8 : 0x72;
      w[c.at + 1] = c.swapped ? 0x72 : 0xF8;
      if (c.at + 2 <= c.size) w[c.at + 2] = 0;
    }
    EXPECT_EQ(dts::detail::FindBytePair(w.data(), 0, c.size, 0x72, 0xF8), c.found)
        << c.size << " " << c.at;
  }
}

}  // namespace

namespace {

// The search for a preamble's sync words: either byte order, in the vector searches' runs of
// 64 and 16 and in the bytes after them, up to the last position (whose Pb is the two bytes past
// `to`); Pa alone, Pa with Pb in the other order, or half of either, is no match.
TEST(FindBurstSync, FindsPaAndPbInEitherOrderAtEveryPlace) {
  const Bytes little = {0x72, 0xF8, 0x1F, 0x4E};
  const Bytes big = {0xF8, 0x72, 0x4E, 0x1F};
  struct Case {
    std::size_t size;  // of the search, [0, size); three bytes past it are readable
    std::size_t at;    // where the sync words are put (at >= size: nowhere)
    bool bigEndian;
    std::size_t found;
  };
  const Case cases[] = {
      {200, 0, false, 0},    {200, 1, true, 1},      {200, 63, false, 63},  {200, 64, true, 64},
      {200, 127, true, 127}, {200, 128, false, 128}, {200, 143, true, 143}, {200, 150, false, 150},
      {200, 199, true, 199}, {200, 999, false, 200}, {3, 2, false, 2},      {0, 999, false, 0},
  };
  for (const Case& c : cases) {
    // Decoys every eight bytes: Pa alone, Pa with Pb of the other order, Pb alone.
    Bytes w(c.size + 3, 0);
    for (std::size_t i = 0; i + 4 <= w.size(); i += 8) {
      const Bytes decoy = i % 24 == 0   ? Bytes{0x72, 0xF8, 0x4E, 0x1F}
                          : i % 24 == 8 ? Bytes{0xF8, 0x72, 0x00, 0x4E}
                                        : Bytes{0x1F, 0x4E, 0x72, 0x00};
      std::copy(decoy.begin(), decoy.end(), w.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (c.at < c.size) {
      const Bytes& sync = c.bigEndian ? big : little;
      std::copy(sync.begin(), sync.end(), w.begin() + static_cast<std::ptrdiff_t>(c.at));
      if (c.at > 0) w[c.at - 1] = 0;
    }
    EXPECT_EQ(dts::detail::FindBurstSync(w.data(), 0, c.size), c.found)
        << c.size << " " << c.at << (c.bigEndian ? " be" : " le");
  }
}

// The end of a run of zeros: a byte of any value, in the vector runs and after them; none.
TEST(SkipZeros, FindsTheFirstByteThatIsNotZero) {
  for (const std::size_t at : {0, 1, 15, 16, 31, 63, 64, 65, 127, 128, 130, 199}) {
    for (const std::uint8_t value : {0x01, 0x80, 0xFF}) {
      Bytes w(200, 0);
      w[at] = value;
      w[199] = 1;
      EXPECT_EQ(dts::detail::SkipZeros(w.data(), 0, w.size()), at) << at << " " << int{value};
      EXPECT_EQ(dts::detail::SkipZeros(w.data(), 0, at), at) << "none before " << at;
    }
  }
}

// Bursts of the longest period, type III, cut by pushes of every size around it, and a burst
// held back across many tiny pushes: the same events as one push.
TEST(BurstScanner, BurstsOfTheLongestPeriodAcrossPushes) {
  const Bytes a = MakeFrame({.nblks = 63, .fsize = 8183}, 21);  // 8192 bytes with the preamble
  const Bytes b = MakeFrame({.nblks = 63, .fsize = 2999}, 22);
  const Bytes input =
      Cat({RandomBytes(5, 23), Burst(a, 13, WordOrder::kLittle, 8192),
           Burst(b, 13, WordOrder::kBig, 8192), Burst(a, 13, WordOrder::kBig, 0), Bytes(3, 0x72)});
  const std::vector<Event> expected = ScanAll(input);
  ASSERT_EQ(std::count_if(expected.begin(), expected.end(), [](const Event& e) { return e.burst; }),
            3)
      << Show(expected);
  for (std::size_t piece : {1, 3, 4, 8191, 8192, 8193, 8197, 12000}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(ScanAll(input, piece), expected);
  }
}

// A scanner that is not to convert finds the same bursts and gaps, and hands out no frame.
TEST(BurstScanner, WithoutConvertingTheSameEventsAndNoFrame) {
  const Bytes frame = MakeFrame({}, 31);
  const Bytes input = Cat({RandomBytes(77, 32), Burst(frame, 11, WordOrder::kLittle, 2048),
                           Burst(frame, 11, WordOrder::kBig, 2048), RandomBytes(9, 33),
                           Burst(MakeFrame({.fsize = 1790}, 34), 11, WordOrder::kLittle, 0)});
  std::vector<Event> expected = ScanAll(input);
  for (Event& e : expected) e.frame.clear();
  for (std::size_t piece : {0, 1, 1000, 2049}) {
    SCOPED_TRACE(piece);
    class Plain : public Recorder {
      void OnBurst(const dts::DtsBurst& b) override {
        EXPECT_TRUE(b.frame.empty());
        events.push_back({true,
                          b.offset,
                          b.length,
                          {},
                          b.dataType,
                          b.bitstreamNumber,
                          b.errorFlag,
                          false,
                          b.order,
                          b.typeInfo,
                          b.payloadBits});
      }
    } plain;
    dts::BurstScanner scanner(plain, /*convert=*/false);
    const std::size_t step = piece == 0 ? input.size() : piece;
    for (std::size_t at = 0; at < input.size(); at += step) {
      scanner.Push({input.data() + at, std::min(step, input.size() - at)});
    }
    scanner.Finish();
    EXPECT_EQ(plain.events, expected) << Show(plain.events);
  }
}

}  // namespace

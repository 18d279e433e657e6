#include "stream_finder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dts_frames.h"
#include "survey.h"
#include "test_files.h"

namespace {

// Keeps the frames' 16be bytes, as extract writes them.
class Collector : public Survey {
 public:
  Bytes bytes;

 protected:
  void Accept(const dts::Frame& frame, bool newProgramme) override {
    Survey::Accept(frame, newProgramme);
    bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
  }
};

// A stream wrapped in the CD's carriage after a tag of every length from 0 to 14 bytes, so that
// its first frame starts at each bit of a 14-bit word (on the grid, where the tag is a multiple
// of 7 bytes, the scanner itself finds it): found, where it sits, and its frames exactly, the
// input pushed in pieces of an awkward size.
TEST(StreamFinder, FindsAStreamInTheCarriageAtEveryBitOfAWord) {
  const Bytes stream = MakeStream(FrameFields{}, 5, 3);
  for (std::size_t tag = 0; tag <= 14; ++tag) {
    const Bytes input = InForm(
        Cat({RandomBytes(tag, 40 + static_cast<std::uint32_t>(tag)), stream}), TestForm::k14le);
    Collector survey;
    StreamFinder finder(survey, /*convert=*/true);
    for (std::size_t at = 0; at < input.size(); at += 1001) {
      const std::size_t n = std::min<std::size_t>(1001, input.size() - at);
      finder.Push(std::span<const std::uint8_t>(input.data() + at, n));
    }
    finder.Finish();
    ASSERT_EQ(finder.FoundForm(), dts::Form::k14le) << tag;
    EXPECT_EQ(finder.OffGrid(), tag % 7 != 0) << tag;
    EXPECT_FALSE(finder.InBursts()) << tag;
    const StreamFacts& f = survey.Facts();
    EXPECT_EQ(f.frames, 5U) << tag;
    EXPECT_EQ(f.firstOffset, tag * 8 / 14 * 2) << tag;
    EXPECT_EQ(f.firstBit, static_cast<int>(tag * 8 % 14)) << tag;
    EXPECT_EQ(f.bytesBefore, tag * 8 / 14 * 2) << tag;
    EXPECT_EQ(f.brokenStretches, 0U) << tag;
    EXPECT_EQ(survey.bytes, stream) << tag;
  }
}

// A sector zeroed over a frame's end in the carriage, on its word grid and off it: the broken
// stretch is reported from the word where the zeros start.
TEST(StreamFinder, ABrokenStretchStartsWhereASectorWasZeroed) {
  const Bytes stream = MakeStream(FrameFields{}, 8, 5);
  for (const std::size_t tag : {0, 3, 10}) {
    Bytes input = InForm(Cat({RandomBytes(tag, 60), stream}), TestForm::k14le);
    // A word 1000 bytes of the stream into frame 3, its end 792 bytes later zeroed with it.
    const std::size_t zeroed = (tag + 3 * 1792 + 1000) * 8 / 14 * 2;
    std::fill_n(input.begin() + static_cast<std::ptrdiff_t>(zeroed), 2352, 0);
    Collector survey;
    StreamFinder finder(survey, /*convert=*/false);
    finder.Push(input);
    finder.Finish();
    const StreamFacts& f = survey.Facts();
    EXPECT_EQ(finder.OffGrid(), tag % 7 != 0) << tag;
    EXPECT_EQ(f.frames, 6U) << tag;
    EXPECT_EQ(f.brokenStretches, 1U) << tag;
    EXPECT_EQ(f.firstBroken, zeroed) << tag;
  }
}

// Music, or any bytes without a stream, is found by none of the searches: the survey counts all
// of it before a stream that never came.
TEST(StreamFinder, NoStreamInRandomBytes) {
  const Bytes input = RandomBytes(200000, 9);
  Collector survey;
  StreamFinder finder(survey, /*convert=*/false);
  finder.Push(input);
  finder.Finish();
  EXPECT_FALSE(finder.FoundForm().has_value());
  EXPECT_EQ(survey.Facts().frames, 0U);
  EXPECT_EQ(survey.Facts().bytesBefore, input.size());
}

}  // namespace

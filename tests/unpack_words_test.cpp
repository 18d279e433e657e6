/*
 * Checks that UnpackWords turns a byte stream into sign-extended 14-bit words, however the calls
 * and the reader's buffer divide it. Each test writes a stream to a scratch file, drains it
 * through Batches() and joins the results. Short streams are compared with values written out by
 * hand, longer ones with ReferenceSamples().
 */
#include "unpack_words.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_files.h"

namespace {

// Every call's result, until the first that yields 0, for a stream in a file.
std::vector<std::vector<std::uint16_t>> Batches(const Bytes& stream, int count) {
  ScratchDir dir;
  WriteFile(dir / "s", stream);
  BitStreamReader reader;
  EXPECT_TRUE(reader.Open(dir / "s"));
  std::vector<std::vector<std::uint16_t>> batches;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (int n = UnpackWords(samples.data(), count, reader); n > 0;
       n = UnpackWords(samples.data(), count, reader)) {
    // Only the first `n` entries belong to this call, as the buffer is reused; as unsigned values
    // they compare directly with bit patterns such as 0xE000.
    batches.emplace_back(samples.begin(), samples.begin() + n);
  }
  EXPECT_EQ(UnpackWords(samples.data(), count, reader), 0);  // and it stays ended
  return batches;
}

TEST(UnpackWords, SmallStreams) {
  struct Case {
    Bytes stream;
    std::vector<std::uint16_t> samples;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{0x5A}, {}},
      {{0x7F, 0xFE, 0x80, 0x01}, {0x1FFF, 0xE800}},  // the last 4 bits are not carried
      {{0xFF, 0xFF}, {0xFFFF}},
      {{0x00, 0x00}, {0x0000}},
      {{0x80, 0x00}, {0xE000}},  // word 0x2000
      {{0x7F, 0xFC}, {0x1FFF}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
  };
  for (const Case& c : cases) {
    const auto batches = Batches(c.stream, 1024);
    std::vector<std::uint16_t> all;
    for (const auto& b : batches) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(all, c.samples) << "stream of " << c.stream.size() << " bytes";
    // Each of these streams fits in one call, and one too short for a word gives no batch at all.
    EXPECT_LE(batches.size(), 1u);
  }
}

TEST(UnpackWords, BatchesFillUntilTheStreamRunsOut) {
  // 1024 words take exactly 1792 bytes. 1793 adds 8 bits, too few for a word; 1794 gives a second
  // batch of one word; 4000 gives batches of 1024, 1024 and 237.
  for (std::size_t length : {1792u, 1793u, 1794u, 4000u}) {
    const Bytes stream = RandomBytes(length, static_cast<std::uint32_t>(length));
    const auto expected = ReferenceSamples(stream);
    const auto batches = Batches(stream, 1024);
    std::vector<std::uint16_t> all;
    for (std::size_t i = 0; i < batches.size(); ++i) {
      if (i + 1 < batches.size()) {
        EXPECT_EQ(batches[i].size(), 1024u);
      }
      all.insert(all.end(), batches[i].begin(), batches[i].end());
    }
    EXPECT_EQ(all, expected) << length;
    EXPECT_EQ(batches.size(), (expected.size() + 1023) / 1024) << length;
  }
}

TEST(UnpackWords, AcrossRefillsOfTheDefaultBuffer) {
  const std::size_t size = BitStreamReader::kDefaultBufferSize;
  // Lengths on either side of one buffer, and past two, put the end of the stream just before, at
  // and just after a refill.
  for (std::size_t length : {size - 1, size, size + 1, 2 * size + 3}) {
    const Bytes stream = RandomBytes(length, static_cast<std::uint32_t>(length));
    std::vector<std::uint16_t> all;
    for (const auto& b : Batches(stream, 1024)) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(all, ReferenceSamples(stream)) << length;
  }
}

TEST(UnpackWords, OddBatchSizesGiveTheSameWords) {
  const Bytes stream = RandomBytes(5000, 99);
  const auto expected = ReferenceSamples(stream);
  // An odd number of 14-bit words ends inside a byte, so the 2 or 6 bits left over must reach the
  // next call; 1024 words end on a byte boundary and would not show their loss.
  for (int count : {1, 3, 5, 7, 1023}) {
    std::vector<std::uint16_t> all;
    for (const auto& b : Batches(stream, count)) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(all, expected) << count;
  }
}

}  // namespace

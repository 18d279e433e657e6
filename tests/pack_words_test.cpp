#include "pack_words.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "file.h"
#include "test_files.h"

namespace {

Bytes Pack(WordPacker& packer, const std::vector<std::uint16_t>& samples) {
  std::vector<std::int16_t> values(samples.begin(), samples.end());
  Bytes out(WordPacker::MaxBytes(values.size()));
  out.resize(packer.Pack(values.data(), values.size(), out.data()));
  return out;
}

TEST(WordPacker, EdgeCases) {
  struct Case {
    std::vector<std::uint16_t> samples;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{0x1FFF, 0xE800}, {0x7F, 0xFE, 0x80}},  // 4 bits left over, not written
      {{0x3FFF}, {0xFF}},
      {{0xFFFF}, {0xFF}},  // bits 15 and 14 do not matter
      {{0x0001, 0x0002, 0x0003}, {0x00, 0x04, 0x00, 0x20, 0x00}},
      {{0x3FFF, 0x0000, 0x3FFF, 0x0000}, {0xFF, 0xFC, 0x00, 0x0F, 0xFF, 0xC0, 0x00}},
  };
  for (const Case& c : cases) {
    WordPacker packer;
    EXPECT_EQ(Pack(packer, c.samples), c.bytes) << c.samples.size() << " samples";
  }
}

TEST(WordPacker, CarriesTheUnfinishedByteIntoTheNextCall) {
  WordPacker packer;
  EXPECT_EQ(Pack(packer, {0x1FFF}), (Bytes{0x7F}));
  EXPECT_EQ(packer.bitPosition, 1);
  EXPECT_EQ(packer.pendingByte, 0xFC);
  EXPECT_EQ(Pack(packer, {0xE800}), (Bytes{0xFE, 0x80}));
  EXPECT_EQ(packer.bitPosition, 3);
}

TEST(WordPacker, AnySplitGivesTheSameBytes) {
  const Bytes stream = RandomBytes(700, 3);
  const auto samples = ReferenceSamples(stream);  // 400 samples
  for (std::ptrdiff_t first : {0, 1, 2, 3, 5, 399}) {
    WordPacker packer;
    Bytes out = Pack(packer, {samples.begin(), samples.begin() + first});
    const Bytes rest = Pack(packer, {samples.begin() + first, samples.end()});
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, stream) << first;
  }
}

TEST(PackWords, WritesToTheFile) {
  ScratchDir dir;
  File out;
  ASSERT_TRUE(out.Open(dir / "o", File::Mode::kCreate));
  WordPacker packer;
  const std::vector<std::int16_t> samples{0x1FFF, static_cast<std::int16_t>(0xE800), 0, 0};
  PackWords(packer, samples.data(), samples.size(), out);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadFile(dir / "o"), (Bytes{0x7F, 0xFE, 0x80, 0x00, 0x00, 0x00, 0x00}));
}

// Any count in one call, well past the pieces in which it packs into the file's buffer, and
// calls of any size one after the other, give the stream the samples carry.
TEST(PackWords, AnyCountInAnyCallsGivesTheStream) {
  const Bytes stream = RandomBytes(7 * 1500, 8);  // 6000 samples
  const auto reference = ReferenceSamples(stream);
  const std::vector<std::int16_t> samples(reference.begin(), reference.end());
  struct Case {
    const char* name;
    std::vector<std::size_t> calls;  // the counts of samples, one call each
  };
  const std::vector<Case> cases = {
      {"all at once", {6000}},
      {"pieces across the packer's own", {1, 1023, 1025, 2047, 1904}},
      {"one more than a piece, then the rest", {1025, 4975}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    File out;
    ASSERT_TRUE(out.Open(dir / "o", File::Mode::kCreate));
    WordPacker packer;
    std::size_t done = 0;
    for (const std::size_t count : c.calls) {
      PackWords(packer, samples.data() + done, count, out);
      done += count;
    }
    ASSERT_EQ(done, samples.size()) << c.name;
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(dir / "o"), stream) << c.name;
  }
}

}  // namespace

#include "pack_words.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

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

// PackWords packs with the process-wide packer, which other tests (and RunUnwrap) use too: this
// one starts it afresh and leaves it afresh, wherever it stops.
struct FreshPacker {
  FreshPacker() { ResetPackWords(); }
  ~FreshPacker() { ResetPackWords(); }
  FreshPacker(const FreshPacker&) = delete;
  FreshPacker& operator=(const FreshPacker&) = delete;
};

TEST(PackWords, WritesToTheFile) {
  const FreshPacker packer;
  ScratchDir dir;
  File out;
  ASSERT_TRUE(out.Open(dir / "o", File::Mode::kCreate));
  const std::vector<std::int16_t> samples{0x1FFF, static_cast<std::int16_t>(0xE800), 0, 0};
  PackWords(samples.data(), samples.size(), out);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadFile(dir / "o"), (Bytes{0x7F, 0xFE, 0x80, 0x00, 0x00, 0x00, 0x00}));
}

}  // namespace

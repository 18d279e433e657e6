/*
 * Checks the 14-bit packing on fixed values and on random bytes. Unpacked samples are compared
 * with ReferenceSamples() before they are packed again, so errors that cancel out in a round trip
 * still show.
 */
#include "carriage.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_files.h"

namespace {

TEST(WidenWord, CopiesBit13IntoBits15And14) {
  struct Case {
    std::uint32_t word;
    std::uint16_t sample;
  };
  // 0x2800 has bit 13 set and becomes 0xE800; 0x1FFF has it clear and stays.
  for (const Case& c : std::vector<Case>{{0x0000, 0x0000},
                                         {0x1FFF, 0x1FFF},
                                         {0x2000, 0xE000},
                                         {0x3FFF, 0xFFFF},
                                         {0x2800, 0xE800},
                                         {0xFFFF, 0xFFFF}}) {  // bits above 13 are ignored
    EXPECT_EQ(static_cast<std::uint16_t>(carriage::WidenWord(c.word)), c.sample) << c.word;
  }
}

TEST(Groups, SevenBytesAreFourSamplesAndBack) {
  // 350 bytes are 2800 bits, exactly 200 words, so no bits are left over.
  const Bytes stream = RandomBytes(7 * 50, 7);
  std::vector<std::int16_t> samples(4 * 50);
  carriage::UnpackGroups(stream.data(), 50, samples.data());
  const std::vector<std::uint16_t> expected = ReferenceSamples(stream);
  ASSERT_EQ(expected.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(static_cast<std::uint16_t>(samples[i]), expected[i]) << i;
  }

  Bytes packed(stream.size());
  carriage::PackGroups(samples.data(), 50, packed.data());
  EXPECT_EQ(packed, stream);
}

TEST(Groups, PackIgnoresBits15And14) {
  const std::vector<std::int16_t> a{0x1FFF, static_cast<std::int16_t>(0xE800), 0x0001, 0x2000};
  const std::vector<std::int16_t> b{static_cast<std::int16_t>(0xDFFF), 0x2800, 0x4001,
                                    static_cast<std::int16_t>(0xA000)};
  Bytes packedA(7);
  Bytes packedB(7);
  carriage::PackGroups(a.data(), 1, packedA.data());
  carriage::PackGroups(b.data(), 1, packedB.data());
  EXPECT_EQ(packedA, packedB);
  // 0xFE joins the last six bits of 0x1FFF to the top two of 0x2800 (111111, 10); 0x60 joins 01
  // from 0x0001 to 100000 from 0x2000.
  EXPECT_EQ(packedA, (Bytes{0x7F, 0xFE, 0x80, 0x00, 0x00, 0x60, 0x00}));
}

}  // namespace

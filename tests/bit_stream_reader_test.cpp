#include "bit_stream_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_files.h"

namespace {

// Reads bits until the reader signals the end; returns them as a string of '0' and '1'.
std::string AllBits(BitStreamReader& reader) {
  std::string bits;
  try {
    for (;;) bits += static_cast<char>('0' + reader.ReadBit());
  } catch (const EOFBSException&) {
  }
  return bits;
}

bool Throws(BitStreamReader& reader) {
  try {
    reader.ReadBit();
  } catch (const EOFBSException&) {
    return true;
  }
  return false;
}

TEST(BitStreamReader, EmptyFileEndsAtOnceAndKeepsEnding) {
  ScratchDir dir;
  WriteFile(dir / "empty", {});
  BitStreamReader reader;
  ASSERT_TRUE(reader.Open(dir / "empty"));
  EXPECT_TRUE(Throws(reader));
  EXPECT_TRUE(Throws(reader));
  EXPECT_FALSE(reader.Failed());
}

TEST(BitStreamReader, GivesBitsMostSignificantFirst) {
  ScratchDir dir;
  WriteFile(dir / "a5", {0xA5});
  BitStreamReader reader;
  ASSERT_TRUE(reader.Open(dir / "a5"));
  EXPECT_EQ(AllBits(reader), "10100101");
  EXPECT_TRUE(Throws(reader));
}

TEST(BitStreamReader, CarriesOnAcrossARefillOfOneByte) {
  ScratchDir dir;
  Bytes bytes(2048 + 1, 0x00);
  bytes[2047] = 0x81;  // last byte of the first refill
  bytes[2048] = 0xC3;  // the lone byte of the second
  WriteFile(dir / "f", bytes);
  BitStreamReader reader(2048);
  ASSERT_TRUE(reader.Open(dir / "f"));
  const std::string bits = AllBits(reader);
  ASSERT_EQ(bits.size(), 8u * 2049);
  EXPECT_EQ(bits.substr(8 * 2047), "1000000111000011");
  EXPECT_TRUE(Throws(reader));
  EXPECT_TRUE(Throws(reader));
}

// The first buffer full read ahead gives the same bits as the first refill would, across the
// next refill too, for the bit reader and the unpacker's aligned bytes alike; an empty file
// reads ahead fine and then ends.
TEST(BitStreamReader, BitsReadAheadAreTheFirstBitsOnce) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{2048 + 1}}) {
    ScratchDir dir;
    const Bytes bytes = RandomBytes(length, 12);
    WriteFile(dir / "f", bytes);
    BitStreamReader plain(2048);
    ASSERT_TRUE(plain.Open(dir / "f"));
    BitStreamReader ahead(2048);
    ASSERT_TRUE(ahead.Open(dir / "f"));
    ASSERT_TRUE(ahead.ReadAhead());
    const std::uint8_t* data = nullptr;
    EXPECT_EQ(ahead.AlignedBytes(data), std::min<std::size_t>(length, 2048)) << length;
    if (length > 0) {
      EXPECT_EQ(*data, bytes[0]) << length;
    }
    EXPECT_EQ(AllBits(ahead), AllBits(plain)) << length;
    EXPECT_TRUE(Throws(ahead)) << length;
    EXPECT_FALSE(ahead.Failed()) << length;
  }
}

TEST(BitStreamReader, ADirectoryFailsToReadAhead) {
  ScratchDir dir;
  BitStreamReader reader;
  ASSERT_TRUE(reader.Open(dir.path().string()));
  EXPECT_FALSE(reader.ReadAhead());
  EXPECT_TRUE(reader.Failed());
  EXPECT_TRUE(Throws(reader));
}

TEST(BitStreamReader, ReadBitsTakesTheFirstBitAsTheHighest) {
  ScratchDir dir;
  WriteFile(dir / "f", {0x7F, 0xFE});
  BitStreamReader reader;
  ASSERT_TRUE(reader.Open(dir / "f"));
  EXPECT_EQ(reader.ReadBits(0), 0);
  EXPECT_EQ(reader.ReadBits(14), 0x1FFF);
  EXPECT_THROW(reader.ReadBits(14), EOFBSException);  // after the 2 bits that are left
  EXPECT_TRUE(Throws(reader));
}

TEST(BitStreamReader, AlignedBytesOnlyOnAByteBoundary) {
  ScratchDir dir;
  WriteFile(dir / "f", {0x12, 0x34, 0x56});
  BitStreamReader reader;
  ASSERT_TRUE(reader.Open(dir / "f"));
  const std::uint8_t* data = nullptr;
  EXPECT_EQ(reader.AlignedBytes(data), 0u);  // nothing buffered before the first read
  reader.ReadBits(8);
  ASSERT_EQ(reader.AlignedBytes(data), 2u);
  EXPECT_EQ(data[0], 0x34);
  reader.ReadBits(1);
  EXPECT_EQ(reader.AlignedBytes(data), 0u);
  reader.ReadBits(7);
  ASSERT_EQ(reader.AlignedBytes(data), 1u);
  reader.ConsumeBytes(1);
  EXPECT_TRUE(Throws(reader));
}

// Nothing was read, so no read failed: Failed() is for a stream that stopped because a read did.
TEST(BitStreamReader, OpenFailsOnAMissingFile) {
  ScratchDir dir;
  BitStreamReader reader;
  EXPECT_FALSE(reader.Failed());
  EXPECT_FALSE(reader.Open(dir / "missing"));
  EXPECT_FALSE(reader.Failed());
}

TEST(BitStreamReader, ADirectoryIsAReadFailureNotAnEmptyStream) {
  ScratchDir dir;
  BitStreamReader reader;
  ASSERT_TRUE(reader.Open(dir.path().string()));
  EXPECT_TRUE(Throws(reader));
  EXPECT_TRUE(reader.Failed());
}

}  // namespace

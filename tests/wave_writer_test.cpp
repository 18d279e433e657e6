/*
 * Drives WaveWriter through Create, Write or SampleSpace with CommitSamples, and Close, then reads
 * the file back and compares it byte for byte. The header takes 46 bytes, and the RIFF size counts
 * all but the first 8, so it is 38 plus the data and any pad byte. Create must succeed before
 * samples are accepted, and Close puts the true sizes in the header. Each test works in its own
 * ScratchDir, and the limit tests pass a small maximum RIFF size to the constructor.
 */
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "carriage.h"
#include "test_files.h"

namespace {

TEST(WaveWriter, NoSamplesIsThe46ByteFile) {
  ScratchDir dir;
  WaveWriter writer;
  ASSERT_TRUE(writer.Create(dir / "x.wav", 2, 44100, 16));
  EXPECT_TRUE(writer.Close());
  // With no data the RIFF size is 0x26, which is 46 - 8 = 38, and the data size is 0.
  EXPECT_EQ(ReadFile(dir / "x.wav"),
            (Bytes{0x52, 0x49, 0x46, 0x46, 0x26, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,
                   0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
                   0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,
                   0x12, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(writer.Close());  // a second close does nothing
}

TEST(WaveWriter, SizesCountTheSamplesWritten) {
  // One sample is a short piece, 1024 fill one 2048-byte piece exactly, and 3000 make pieces of
  // 2048, 2048 and 1904 bytes.
  for (std::size_t count : {1u, 1024u, 3000u}) {
    ScratchDir dir;
    std::vector<std::uint16_t> samples(count);
    // The odd multiplier keeps the 16-bit values distinct for these counts, so a lost, repeated or
    // swapped piece changes the file.
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint16_t>(i * 40503u);
    const Bytes data = SampleBytes(samples);
    WaveWriter writer;
    ASSERT_TRUE(writer.Create(dir / "x.wav", 2, 44100, 16));
    // In pieces, as the driver writes its batches.
    for (std::size_t at = 0; at < data.size(); at += 2048) {
      const std::size_t n = std::min<std::size_t>(2048, data.size() - at);
      ASSERT_EQ(writer.Write(data.data() + at, n), n);
    }
    ASSERT_TRUE(writer.Close());
    const Bytes file = ReadFile(dir / "x.wav");
    EXPECT_EQ(file.size(), 46 + 2 * count);
    EXPECT_EQ(file, ExpectedWaveFile(samples)) << count;
  }
}

TEST(WaveWriter, AnUnfinishedFileSaysToTheEndOfTheFile) {
  ScratchDir dir;
  {
    WaveWriter writer;
    ASSERT_TRUE(writer.Create(dir / "x.wav", 2, 44100, 16));
    ASSERT_EQ(writer.Write("\x01\x02\x03\x04", 4), 4u);
    // Destroyed without Close(), as if the process had died with its buffers on disk.
  }
  const Bytes file = ReadFile(dir / "x.wav");
  ASSERT_EQ(file.size(), 50u);
  // Offsets 4 and 42 hold the RIFF and data sizes, which keep this placeholder until Close()
  // replaces them.
  EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), Le32(0xFFFFFFFF));
  EXPECT_EQ(Bytes(file.begin() + 42, file.begin() + 46), Le32(0xFFFFFFFF));
}

TEST(WaveWriter, TheFormatFollowsTheArguments) {
  ScratchDir dir;
  WaveWriter writer;
  // One data byte gives a RIFF size of 38 + 1 + 1 = 40, while the data size stays 1.
  ASSERT_TRUE(writer.Create(dir / "x.wav", 1, 8000, 8));
  ASSERT_EQ(writer.Write("\x7F", 1), 1u);
  ASSERT_TRUE(writer.Close());
  // The odd data chunk gets its pad byte, and the RIFF size counts it.
  EXPECT_EQ(ReadFile(dir / "x.wav"),
            Cat({Ascii("RIFF"), Le32(40), Ascii("WAVE"), Ascii("fmt "), Le32(18), Le16(1), Le16(1),
                 Le32(8000), Le32(8000), Le16(1), Le16(8), Le16(18), Ascii("data"), Le32(1),
                 Bytes{0x7F, 0x00}}));
}

TEST(WaveWriter, CreateReplacesAnExistingFile) {
  ScratchDir dir;
  // Longer than the new 46-byte file, so any old tail left behind would show.
  WriteFile(dir / "x.wav", RandomBytes(5000, 1));
  WaveWriter writer;
  ASSERT_TRUE(writer.Create(dir / "x.wav", 2, 44100, 16));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFile(dir / "x.wav"), ExpectedWaveFile({}));
}

TEST(WaveWriter, CreateInAMissingDirectoryFailsAndLeavesNothing) {
  ScratchDir dir;
  WaveWriter writer;
  EXPECT_FALSE(writer.Create(dir / "no/x.wav", 2, 44100, 16));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
  EXPECT_EQ(writer.Write("ab", 2), 0u);
  EXPECT_FALSE(writer.Failed());  // nothing was open to fail
  EXPECT_TRUE(writer.Close());
}

TEST(WaveWriter, StopsBeforeTheRiffSizeWouldPassItsLimit) {
  ScratchDir dir;
  WaveWriter writer(38 + 10);  // room for two whole frames and half of a third
  ASSERT_TRUE(writer.Create(dir / "x.wav", 2, 44100, 16));
  EXPECT_EQ(writer.Write("\x01\x00\x02\x00\x03\x00", 6), 6u);
  EXPECT_FALSE(writer.AtSizeLimit());
  // Ten bytes of room round down to 8, two frames of 4; with 6 already written, only 2 of these 6
  // fit.
  EXPECT_EQ(writer.Write("\x04\x00\x05\x00\x06\x00", 6), 2u);
  EXPECT_TRUE(writer.AtSizeLimit());
  EXPECT_EQ(writer.Write("\x07\x00", 2), 0u);
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFile(dir / "x.wav"), ExpectedWaveFile({1, 2, 3, 4}));
}

// Samples made in the writer's own buffer land exactly as written ones do, limit included.
TEST(WaveWriter, SamplesMadeInPlaceAreAppendedAsWrittenOnesAre) {
  ScratchDir dir;
  WaveWriter writer(38 + 10);
  ASSERT_TRUE(writer.Create(dir / "x.wav", 2, 44100, 16));
  EXPECT_EQ(writer.Write("\x01\x00", 2), 2u);
  std::int16_t* room = writer.SampleSpace(1024);
  ASSERT_NE(room, nullptr);
  room[0] = 2;
  room[1] = 3;
  // The file holds little-endian samples, so the conversion comes before the commit.
  carriage::SamplesToLittleEndian(room, 2);
  EXPECT_EQ(writer.CommitSamples(2), 2u);
  EXPECT_FALSE(writer.AtSizeLimit());
  room = writer.SampleSpace(1024);
  ASSERT_NE(room, nullptr);
  room[0] = 4;
  room[1] = 5;
  room[2] = 6;
  carriage::SamplesToLittleEndian(room, 3);
  // Commits count samples, not bytes: three of the four that fit are already in, so one of these
  // is taken.
  EXPECT_EQ(writer.CommitSamples(3), 1u);
  EXPECT_TRUE(writer.AtSizeLimit());
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(writer.SampleSpace(1), nullptr);  // no file
  EXPECT_EQ(ReadFile(dir / "x.wav"), ExpectedWaveFile({1, 2, 3, 4}));
}

TEST(WaveWriter, TheHeaderLine) {
  EXPECT_EQ(HeaderLine(WaveFormat::Pcm(2, 44100, 16)), "WAV Header: 2 channels 44100 Hz 16 bits\n");
  // This rate is above 2147483647, so printing it as a signed 32-bit number would give a negative
  // one.
  EXPECT_EQ(HeaderLine(WaveFormat::Pcm(6, 4000000000u, 24)),
            "WAV Header: 6 channels 4000000000 Hz 24 bits\n");
}

}  // namespace

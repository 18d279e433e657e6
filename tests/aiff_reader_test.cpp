// The AIFF reader against files spelt out here byte by byte: the samples must come out as a WAVE
// file's data holds them, whatever pieces they are read in, and no size in the file may carry the
// reading past what the file holds.
#include "aiff_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file.h"
#include "memory_source.h"
#include "test_files.h"

namespace {

using Error = AiffReader::Error;

Bytes Be16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes Be32(std::uint32_t v) {
  return Cat({Be16(static_cast<std::uint16_t>(v >> 16)), Be16(static_cast<std::uint16_t>(v))});
}

// A chunk as AIFF has it: identifier, big-endian size (the payload's unless given), payload, and
// a pad byte after an odd one.
Bytes BeChunk(const std::string& id, const Bytes& payload, std::optional<std::uint32_t> size = {}) {
  Bytes chunk =
      Cat({Ascii(id), Be32(size.value_or(static_cast<std::uint32_t>(payload.size()))), payload});
  if (payload.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}

Bytes Form(const std::string& type, const Bytes& chunks, std::optional<std::uint32_t> size = {}) {
  return Cat({Ascii("FORM"), Be32(size.value_or(static_cast<std::uint32_t>(4 + chunks.size()))),
              Ascii(type), chunks});
}

const Bytes k44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

Bytes Comm(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
           const std::string& compression = "") {
  Bytes payload = Cat({Be16(channels), Be32(frames), Be16(bits), k44100});
  if (!compression.empty()) payload = Cat({payload, Ascii(compression), Bytes{0}});  // no name
  return BeChunk("COMM", payload);
}

Bytes Ssnd(const Bytes& samples, std::uint32_t offset = 0, std::optional<std::uint32_t> size = {}) {
  return BeChunk("SSND", Cat({Be32(offset), Be32(0), Bytes(offset, 0xEE), samples}),
                 size ? std::optional<std::uint32_t>(*size) : std::nullopt);
}

// Four stereo 16-bit samples, big-endian, and what WAVE's data holds of them.
const Bytes kBig = {0x12, 0x34, 0x80, 0x00, 0x7F, 0xFF, 0x00, 0x01,
                    0xAB, 0xCD, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04};
const Bytes kLittle = {0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00,
                       0xCD, 0xAB, 0xFE, 0xFF, 0x02, 0x01, 0x04, 0x03};

class AiffReaderTest : public testing::Test {
 protected:
  // Opens `bytes` as a file; false (with the reader's error) where the reader refuses it.
  bool Open(const Bytes& bytes) {
    file_.Close();
    WriteFile(folder_ / "rip.aiff", bytes);
    EXPECT_TRUE(file_.Open(folder_ / "rip.aiff", File::Mode::kRead));
    return reader_.Open(file_);
  }
  // Every byte the reader hands out where `source`'s pieces of `piece` bytes hold them (an odd
  // size cuts samples at the pieces' ends).
  Bytes ReadAllBuffered(Bytes& file, std::size_t piece) {
    MemorySource source(file, piece);
    EXPECT_TRUE(reader_.Open(source));
    Bytes all;
    const std::uint8_t* bytes = nullptr;
    while (const std::size_t n = reader_.ReadBuffered(1000, bytes))
      all.insert(all.end(), bytes, bytes + n);
    reader_.Close();
    return all;
  }
  // Every byte the reader hands out, read `piece` bytes at a time.
  Bytes ReadAll(std::size_t piece) {
    Bytes all;
    Bytes buffer(piece);
    for (;;) {
      const std::size_t n = reader_.Read(buffer.data(), piece);
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (n < piece) return all;
    }
  }

  ScratchDir folder_;
  File file_;
  AiffReader reader_;
};

TEST_F(AiffReaderTest, GivesTheSamplesAsWaveDataInAnyPieces) {
  const struct {
    const char* name;
    Bytes file;
    Bytes data;
  } cases[] = {
      {"AIFF, chunks to pass over around it",
       Form("AIFF", Cat({BeChunk("NAME", Ascii("odd")), Comm(2, 4, 16), BeChunk("MARK", {0, 0}),
                         Ssnd(kBig), BeChunk("ANNO", Ascii("after"))})),
       kLittle},
      {"SSND with an offset", Form("AIFF", Cat({Comm(2, 4, 16), Ssnd(kBig, 6)})), kLittle},
      {"AIFC, no compression",
       Form("AIFC", Cat({BeChunk("FVER", Be32(0xA2805140)), Comm(2, 4, 16, "NONE"), Ssnd(kBig)})),
       kLittle},
      {"AIFC, twos", Form("AIFC", Cat({Comm(2, 4, 16, "twos"), Ssnd(kBig)})), kLittle},
      {"AIFC, sowt: little-endian already",
       Form("AIFC", Cat({Comm(2, 4, 16, "sowt"), Ssnd(kLittle)})), kLittle},
      {"COMM's count ends the samples before the chunk does",
       Form("AIFF", Cat({Comm(2, 3, 16), Ssnd(kBig)})), Bytes(kLittle.begin(), kLittle.end() - 4)},
      {"placeholders for the FORM's and SSND's sizes: COMM's count",
       Cat({Form("AIFF", Cat({Comm(2, 4, 16), Ssnd(kBig, 0, 0xFFFFFFFF)}), 0), Bytes(8, 0x55)}),
       kLittle},
      {"an SSND size past the FORM: the FORM's end",
       Cat({Form("AIFF", Cat({Comm(2, 100, 16), Ssnd(kBig, 0, 1000)})), Bytes(8, 0x55)}), kLittle},
      {"24 bits",
       Form("AIFF", Cat({Comm(1, 2, 24), Ssnd({0x01, 0x02, 0x03, 0xFF, 0xFE, 0xFD})})),
       {0x03, 0x02, 0x01, 0xFD, 0xFE, 0xFF}},
      {"8 bits: signed, made unsigned",
       Form("AIFF", Cat({Comm(1, 3, 8), Ssnd({0x00, 0x80, 0x7F})})),
       {0x80, 0x00, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      ASSERT_TRUE(Open(c.file)) << static_cast<int>(reader_.LastError());
      EXPECT_EQ(ReadAll(piece), c.data) << piece << " bytes at a time";
      EXPECT_FALSE(reader_.Failed());
      Bytes file = c.file;
      EXPECT_EQ(ReadAllBuffered(file, piece + 4), c.data) << "in place, pieces of " << piece + 4;
    }
  }
}

TEST_F(AiffReaderTest, GivesTheFormatRecordOfCommon) {
  ASSERT_TRUE(Open(Form("AIFC", Cat({Comm(2, 4, 16, "sowt"), Ssnd(kLittle)}))));
  const WaveFormat& format = reader_.Format();
  EXPECT_EQ(format.formatTag, 1);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.sampleRate, 44100u);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(format.blockAlign, 4);
  EXPECT_TRUE(reader_.IsAifc());
  EXPECT_EQ(std::string(reader_.Compression().begin(), reader_.Compression().end()), "sowt");
  EXPECT_EQ(reader_.DeclaredDataSize(), 16u);
  EXPECT_EQ(reader_.DataOffset(), 12u + 8 + 23 + 1 + 8 + 8);
}

// A cut file gives what it holds, and the count COMM declares tells the caller it was cut.
TEST_F(AiffReaderTest, EndsAtTheEndOfACutFile) {
  Bytes file = Form("AIFF", Cat({Comm(2, 4, 16), Ssnd(kBig)}));
  file.resize(file.size() - 5);
  ASSERT_TRUE(Open(file));
  EXPECT_EQ(reader_.DeclaredDataSize(), 16u);
  const Bytes data = ReadAll(3);
  EXPECT_EQ(data.size(), 11u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 10), Bytes(kLittle.begin(), kLittle.begin() + 10));
}

TEST_F(AiffReaderTest, RefusesWhatItCannotRead) {
  const struct {
    const char* name;
    Bytes file;
    Error error;
  } cases[] = {
      {"a WAVE file", CdWaveFile(kLittle), Error::kNotAiff},
      {"another FORM", Form("8SVX", Cat({Comm(2, 4, 16), Ssnd(kBig)})), Error::kNotAiff},
      {"COMM too short", Form("AIFF", Cat({BeChunk("COMM", Bytes(10, 0)), Ssnd(kBig)})),
       Error::kNotAiff},
      {"AIFC COMM without its compression", Form("AIFC", Cat({Comm(2, 4, 16), Ssnd(kBig)})),
       Error::kNotAiff},
      {"no channels", Form("AIFF", Cat({Comm(0, 4, 16), Ssnd(kBig)})), Error::kNotAiff},
      {"no COMM at all", Form("AIFF", BeChunk("ANNO", Ascii("x"))), Error::kNotAiff},
      {"compressed", Form("AIFC", Cat({Comm(2, 4, 16, "ima4"), Ssnd(kBig)})), Error::kCompressed},
      {"no SSND", Form("AIFF", Comm(2, 4, 16)), Error::kNoSound},
      {"SSND past the FORM's end", Cat({Form("AIFF", Comm(2, 4, 16)), Ssnd(kBig)}),
       Error::kNoSound},
      {"SSND before COMM", Form("AIFF", Cat({Ssnd(kBig), Comm(2, 4, 16)})),
       Error::kSoundBeforeCommon},
      {"cut in its header", Bytes{'F', 'O', 'R', 'M', 0, 0}, Error::kNotAiff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Open(c.file));
    EXPECT_EQ(reader_.LastError(), c.error);
  }
  EXPECT_TRUE(AiffReader::StartsAsAiff(Form("AIFC", {})));
  EXPECT_FALSE(AiffReader::StartsAsAiff(CdWaveFile({})));
}

TEST(ExtendedToRate, ReadsTheEightyBitRate) {
  const struct {
    std::uint8_t bytes[10];
    std::uint32_t rate;
  } cases[] = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000},
      {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050},
      {{0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 8000},
      {{0x40, 0x0E, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0}, 44101},  // 44100.5, rounded
      {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},  // 0.5
      {{0x3F, 0xFD, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},  // 0.25
      {{0x40, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0xFFFFFFFF},
      {{0x40, 0x1F, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},     // 2^32
      {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0},  // negative
      {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},     // infinity
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(ExtendedToRate(c.bytes), c.rate);
  }
}

}  // namespace

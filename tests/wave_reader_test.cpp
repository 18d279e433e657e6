#include "wave_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "file.h"
#include "test_files.h"

namespace {

Bytes Fmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  const auto align = static_cast<std::uint16_t>(channels * bits / 8);
  return Cat({Le16(1), Le16(channels), Le32(rate), Le32(rate * align), Le16(align), Le16(bits)});
}
const Bytes kFmt16 = Fmt(2, 44100, 16);        // the common 16-byte record
const Bytes kFmt18 = Cat({kFmt16, Le16(18)});  // what wavwrap writes
const Bytes kFmt40 = Cat({Fmt(6, 48000, 24), Le16(22), Le16(24), Le32(0x3F),
                          RandomBytes(16, 40)});  // WAVE_FORMAT_EXTENSIBLE
const Bytes kData = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

Bytes Riff(const Bytes& body) { return Chunk("RIFF", Cat({Ascii("WAVE"), body})); }
Bytes RiffSized(std::uint32_t size, const Bytes& body) {
  return ChunkWithSize("RIFF", size, Cat({Ascii("WAVE"), body}));
}

struct Opened {
  bool ok = false;
  std::string header;
  Bytes data;
};

Opened OpenAndRead(const Bytes& file) {
  ScratchDir dir;
  WriteFile(dir / "f.wav", file);
  File source;
  EXPECT_TRUE(source.Open(dir / "f.wav", File::Mode::kRead));
  WaveReader reader;
  Opened result;
  result.ok = reader.Open(source);
  if (!result.ok) return result;
  result.header = HeaderLine(reader.Format());
  std::vector<std::uint8_t> block(5);  // small reads, to cross the data's end mid-block
  for (std::size_t n; (n = reader.Read(block.data(), 5)) > 0;) {
    result.data.insert(result.data.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return result;
}

TEST(WaveReader, OpensTheseLayouts) {
  const std::string cd = "WAV Header: 2 channels 44100 Hz 16 bits\n";
  struct Case {
    const char* name;
    Bytes file;
    std::string header;
    Bytes data;
  };
  const Bytes list = Chunk("LIST", Cat({Ascii("INFO"), Chunk("INAM", Cat({Ascii("Title"), {0}}))}));
  const std::vector<Case> cases = {
      {"as wavwrap writes it", Riff(Cat({Chunk("fmt ", kFmt18), Chunk("data", kData)})), cd, kData},
      {"16-byte fmt", Riff(Cat({Chunk("fmt ", kFmt16), Chunk("data", kData)})), cd, kData},
      {"40-byte fmt", Riff(Cat({Chunk("fmt ", kFmt40), Chunk("data", kData)})),
       "WAV Header: 6 channels 48000 Hz 24 bits\n", kData},
      {"8-bit mono",
       Riff(Cat({Chunk("fmt ", Fmt(1, 22050, 8)), Chunk("data", {1, 2, 3})})),
       "WAV Header: 1 channels 22050 Hz 8 bits\n",
       {1, 2, 3}},
      {"list between fmt and data", Riff(Cat({Chunk("fmt ", kFmt16), list, Chunk("data", kData)})),
       cd, kData},
      {"odd chunk with its pad byte before fmt",
       Riff(Cat({Chunk("JUNK", {9, 9, 9}), Chunk("fmt ", kFmt16), Chunk("data", kData)})), cd,
       kData},
      {"a chunk before the RIFF chunk",
       Cat({Chunk("JUNK", {1}), Riff(Cat({Chunk("fmt ", kFmt16), Chunk("data", kData)}))}), cd,
       kData},
      {"a RIFF chunk of another form before the WAVE one, skipped whole",
       Cat({Chunk("RIFF", Cat({Ascii("AVI "), Chunk("LIST", Ascii("hdrl")), Bytes(5000, 0xFF)})),
            Riff(Cat({Chunk("fmt ", kFmt16), Chunk("data", kData)}))}),
       cd, kData},
      {"chunks after the data stay out of the stream",
       Riff(Cat({Chunk("fmt ", kFmt16), Chunk("data", kData), list, Chunk("id3 ", {1, 2, 3})})), cd,
       kData},
      {"odd data",
       Riff(Cat({Chunk("fmt ", kFmt16), Chunk("data", {1, 2, 3}), list})),
       cd,
       {1, 2, 3}},
      {"data size past the end of the file",
       Riff(Cat({Chunk("fmt ", kFmt16), ChunkWithSize("data", 1000, kData)})), cd, kData},
      {"unfinished file: both sizes 0xFFFFFFFF",
       RiffSized(0xFFFFFFFF,
                 Cat({Chunk("fmt ", kFmt18), ChunkWithSize("data", 0xFFFFFFFF, kData)})),
       cd, kData},
      {"RIFF size 0", RiffSized(0, Cat({Chunk("fmt ", kFmt16), list, Chunk("data", kData)})), cd,
       kData},
      {"RIFF size past the end of the file",
       RiffSized(5000, Cat({Chunk("fmt ", kFmt16), list, Chunk("data", kData)})), cd, kData},
      {"empty data", Riff(Cat({Chunk("fmt ", kFmt16), Chunk("data", {})})), cd, {}},
  };
  for (const Case& c : cases) {
    const Opened opened = OpenAndRead(c.file);
    ASSERT_TRUE(opened.ok) << c.name;
    EXPECT_EQ(opened.header, c.header) << c.name;
    EXPECT_EQ(opened.data, c.data) << c.name;
  }
}

TEST(WaveReader, RefusesTheseLayouts) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"empty file", {}},
      {"no RIFF header", Cat({Chunk("fmt ", kFmt16), Chunk("data", kData)})},
      {"RIFF of another form",
       Chunk("RIFF", Cat({Ascii("AVI "), Chunk("fmt ", kFmt16), Chunk("data", kData)}))},
      {"data before fmt", Riff(Cat({Chunk("data", kData), Chunk("fmt ", kFmt16)}))},
      {"no fmt", Riff(Chunk("data", kData))},
      {"no data", Riff(Chunk("fmt ", kFmt16))},
      {"fmt cut short by the end of the file",
       Cat({Ascii("RIFF"), Le32(100), Ascii("WAVE"), Ascii("fmt "), Le32(16), Bytes{1, 0, 2}})},
      {"data after the end of a bounded RIFF chunk",
       Cat({RiffSized(4 + 24, Chunk("fmt ", kFmt16)), Chunk("data", kData)})},
      {"header cut short", Ascii("RIFF\x10")},
  };
  for (const Case& c : cases) EXPECT_FALSE(OpenAndRead(c.file).ok) << c.name;
}

TEST(WaveReader, ADirectoryIsAReadFailure) {
  ScratchDir dir;
  File source;
  ASSERT_TRUE(source.Open(dir.path().string(), File::Mode::kRead));
  WaveReader reader;
  EXPECT_FALSE(reader.Open(source));
  EXPECT_TRUE(reader.Failed());
  EXPECT_NE(reader.Error(), 0);
}

TEST(WaveReader, AFileWeDoNotAcceptIsNotAReadFailure) {
  ScratchDir dir;
  WriteFile(dir / "f.wav", Ascii("RIFF"));
  File source;
  ASSERT_TRUE(source.Open(dir / "f.wav", File::Mode::kRead));
  WaveReader reader;
  EXPECT_FALSE(reader.Open(source));
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(reader.Error(), 0);
}

// What a caller looked ahead at to tell the file's kind is read by the reader as the file's
// first bytes, once: from a pipe, which cannot give them twice, the data is all there.
TEST(WaveReader, ReadsOnFromBytesLookedAheadAtInAPipe) {
  const Bytes data = RandomBytes(3001, 7);
  const Bytes file =
      Riff(Cat({Chunk("JUNK", RandomBytes(5000, 8)), Chunk("fmt ", kFmt18), Chunk("data", data)}));
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  // Less than a pipe holds, so the feeder never waits for the reader.
  std::jthread feeder([&] {
    for (std::size_t at = 0; at < file.size(); at += 7) {  // in pieces smaller than a header
      const std::size_t n = std::min<std::size_t>(7, file.size() - at);
      if (write(ends[1], file.data() + at, n) != static_cast<ssize_t>(n)) break;
    }
    close(ends[1]);
  });
  File source;
  ASSERT_TRUE(source.Open("/dev/fd/" + std::to_string(ends[0]), File::Mode::kRead));
  ASSERT_GE(source.Lookahead(12), 12u);
  WaveReader reader;
  ASSERT_TRUE(reader.Open(source));
  EXPECT_EQ(HeaderLine(reader.Format()), "WAV Header: 2 channels 44100 Hz 16 bits\n");
  Bytes got(4000);
  got.resize(reader.Read(got.data(), got.size()));
  close(ends[0]);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(got, data);
}

// Blocks taken in place in the file's buffer are the same bytes Read() copies: across the
// buffer's refills, up to a data end that cuts a block short, with chunks after the data.
TEST(WaveReader, SamplesInPlaceAreTheDataInBlocks) {
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{4096}, 2 * File::kBufferSize + 1001}) {
    const Bytes data = RandomBytes(length, static_cast<std::uint32_t>(length));
    ScratchDir dir;
    WriteFile(dir / "f.wav", Riff(Cat({Chunk("fmt ", kFmt18), Chunk("JUNK", Bytes(3, 0)),
                                       Chunk("data", data), Chunk("LIST", Ascii("INFO"))})));
    File source;
    ASSERT_TRUE(source.Open(dir / "f.wav", File::Mode::kRead));
    WaveReader reader;
    ASSERT_TRUE(reader.Open(source));
    std::vector<std::int16_t> block(1024);
    Bytes got;
    int blocks = 0;
    std::int16_t* samples = nullptr;
    for (std::size_t n; (n = reader.ReadSamples(2048, block.data(), samples)) > 0; ++blocks) {
      ASSERT_EQ(n, std::min<std::size_t>(2048, length - got.size()));
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
      got.insert(got.end(), bytes, bytes + n);
    }
    EXPECT_EQ(got, data) << length;
    EXPECT_EQ(blocks, static_cast<int>((length + 2047) / 2048));
  }
}

// Pieces taken as the file's buffer holds them are the data and nothing else: across the
// buffer's refills (a small buffer, the data starting at an odd place in it), up to a data end
// inside a buffer, with a chunk after the data that never enters it; in pieces of up to 3000
// bytes, and of one byte.
TEST(WaveReader, BufferedPiecesAreTheData) {
  for (const auto& [length, most] :
       {std::pair<std::size_t, std::size_t>{0, 3000}, {4096, 3000}, {20001, 3000}, {4097, 1}}) {
    const Bytes data = RandomBytes(length, static_cast<std::uint32_t>(length) + 7);
    ScratchDir dir;
    WriteFile(dir / "f.wav", Riff(Cat({Chunk("fmt ", kFmt18), Chunk("JUNK", Bytes(3, 0)),
                                       Chunk("data", data), Chunk("LIST", Ascii("INFO"))})));
    File source(4096);
    ASSERT_TRUE(source.Open(dir / "f.wav", File::Mode::kRead));
    WaveReader reader;
    ASSERT_TRUE(reader.Open(source));
    Bytes got;
    const std::uint8_t* piece = nullptr;
    for (std::size_t n; (n = reader.ReadBuffered(most, piece)) > 0;) {
      ASSERT_LE(n, most);
      got.insert(got.end(), piece, piece + n);
    }
    EXPECT_EQ(got, data) << length;
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.ReadBuffered(3000, piece), 0u);
  }
}

// A reader hands out data only while it is open: not before Open(), not after an Open() that
// failed, and not after Close(), even with its source still open and data left in it.
TEST(WaveReader, AReaderThatIsNotOpenReadsNothing) {
  ScratchDir dir;
  WriteFile(dir / "good.wav", Riff(Cat({Chunk("fmt ", kFmt18), Chunk("data", kData)})));
  WriteFile(dir / "bad.wav", Riff(Chunk("data", kData)));  // no fmt chunk
  std::vector<std::int16_t> block(4);
  std::int16_t* samples = nullptr;
  const auto readsNothing = [&](WaveReader& reader) {
    EXPECT_EQ(reader.Read(block.data(), 4), 0u);
    EXPECT_EQ(reader.ReadSamples(4, block.data(), samples), 0u);
    const std::uint8_t* piece = nullptr;
    EXPECT_EQ(reader.ReadBuffered(4, piece), 0u);
  };
  WaveReader fresh;
  readsNothing(fresh);
  EXPECT_FALSE(fresh.Failed());
  EXPECT_EQ(fresh.Error(), 0);

  for (const char* name : {"bad.wav", "good.wav"}) {
    SCOPED_TRACE(name);
    File source;
    ASSERT_TRUE(source.Open(dir / name, File::Mode::kRead));
    WaveReader reader;
    const bool opened = reader.Open(source);
    EXPECT_EQ(opened, std::string(name) == "good.wav");
    if (opened) reader.Close();
    readsNothing(reader);
    EXPECT_TRUE(source.IsOpen());
  }
}

// The files that only a reader asked for them takes: each read with every extension on (the
// format, where it comes last, once the data is read), and refused by a reader without them, or
// read as before where the plain layout already accepted the file.
Bytes Le64(std::uint64_t value) {
  return Cat(
      {Le32(static_cast<std::uint32_t>(value)), Le32(static_cast<std::uint32_t>(value >> 32))});
}
Bytes SixtyFour(const char* form, std::uint64_t dataSize, const Bytes& body) {
  const Bytes ds64 = Chunk("ds64", Cat({Le64(1000), Le64(dataSize), Le64(dataSize / 4), Le32(0)}));
  return Cat({Ascii(form), Le32(0xFFFFFFFF), Ascii("WAVE"), ds64, body});
}

struct Extended {
  bool ok = false;
  std::string header;
  Bytes data;
  std::uint32_t layout = 0;
  bool formatAfterData = false;
  bool runsToEnd = false;
  std::uint64_t declared = 0;
};

Extended OpenExtended(const Bytes& file) {
  ScratchDir dir;
  WriteFile(dir / "f.wav", file);
  File source;
  EXPECT_TRUE(source.Open(dir / "f.wav", File::Mode::kRead));
  WaveReader reader;
  Extended result;
  if (!reader.Open(source,
                   {.sixtyFourBit = true, .formatAfterData = true, .zeroSizeToEnd = true})) {
    return result;
  }
  std::vector<std::uint8_t> block(5);
  for (std::size_t n; (n = reader.Read(block.data(), 5)) > 0;) {
    result.data.insert(result.data.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  result.ok = reader.FinishData();
  result.header = HeaderLine(reader.Format());
  result.layout = reader.Layout();
  result.formatAfterData = reader.FormatAfterData();
  result.runsToEnd = reader.DataRunsToEnd();
  result.declared = reader.DeclaredDataSize();
  return result;
}

TEST(WaveReader, ReadsTheExtendedLayoutsOnlyWhenAsked) {
  const std::string cd = "WAV Header: 2 channels 44100 Hz 16 bits\n";
  const Bytes list = Chunk("LIST", Ascii("INFO"));
  struct Case {
    const char* name;
    Bytes file;
    bool plainOpens;  // and reads kData
    std::uint32_t layout;
    bool formatAfterData;
    bool runsToEnd;
    std::uint64_t declared;
  };
  const std::uint32_t riff = riff::kRiff;
  const std::vector<Case> cases = {
      {"RF64, data size in ds64",
       SixtyFour("RF64", kData.size(),
                 Cat({Chunk("fmt ", kFmt16), ChunkWithSize("data", 0xFFFFFFFF, kData)})),
       false, riff::kRf64, false, false, kData.size()},
      {"BW64, a chunk before fmt",
       SixtyFour("BW64", kData.size(),
                 Cat({list, Chunk("fmt ", kFmt18), ChunkWithSize("data", 0xFFFFFFFF, kData)})),
       false, riff::kBw64, false, false, kData.size()},
      {"RF64 whose data size fits 32 bits",
       SixtyFour("RF64", 999, Cat({Chunk("fmt ", kFmt16), Chunk("data", kData)})), false,
       riff::kRf64, false, false, kData.size()},
      {"fmt after data", Riff(Cat({Chunk("data", kData), Chunk("fmt ", kFmt16)})), false, riff,
       true, false, kData.size()},
      {"fmt after odd data and a list",
       Riff(Cat({Chunk("data", {1, 2, 3}), list, Chunk("fmt ", kFmt16)})), false, riff, true, false,
       3},
      {"data size 0", Riff(Cat({Chunk("fmt ", kFmt16), ChunkWithSize("data", 0, kData)})), false,
       riff, false, true, 0},
      {"data size past the end",
       Riff(Cat({Chunk("fmt ", kFmt16), ChunkWithSize("data", 99, kData)})), true, riff, false,
       false, 99},
  };
  for (const Case& c : cases) {
    const Extended e = OpenExtended(c.file);
    ASSERT_TRUE(e.ok) << c.name;
    EXPECT_EQ(e.header, cd) << c.name;
    EXPECT_EQ(e.data, c.declared == 3 ? Bytes({1, 2, 3}) : kData) << c.name;
    EXPECT_EQ(e.layout, c.layout) << c.name;
    EXPECT_EQ(e.formatAfterData, c.formatAfterData) << c.name;
    EXPECT_EQ(e.runsToEnd, c.runsToEnd) << c.name;
    EXPECT_EQ(e.declared, c.declared) << c.name;
    const Opened plain = OpenAndRead(c.file);
    EXPECT_EQ(plain.ok && plain.data == kData, c.plainOpens) << c.name;
  }
  // Still refused with every extension: no fmt anywhere, and a fmt that a data chunk of size 0
  // (read to the end) leaves nowhere to be.
  EXPECT_FALSE(OpenExtended(Riff(Chunk("data", kData))).ok);
  EXPECT_FALSE(
      OpenExtended(Riff(Cat({ChunkWithSize("data", 0, kData), Chunk("fmt ", kFmt16)}))).ok);
  EXPECT_FALSE(OpenExtended(SixtyFour("RF64", 6, {})).ok);
  EXPECT_FALSE(OpenExtended(Cat({Ascii("RF64"), Le32(0xFFFFFFFF), Ascii("WAVE"),
                                 Chunk("fmt ", kFmt16), Chunk("data", kData)}))
                   .ok);  // no ds64
}

}  // namespace

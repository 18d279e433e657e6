#include "foreign_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace {

using formats::Kind;

Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// An Ogg stream's first page, its one packet starting with `packet`.
Bytes OggPage(const Bytes& packet) {
  return Cat({Ascii("OggS"), Bytes{0, 0x02}, Bytes(20, 0),
              Bytes{1, static_cast<std::uint8_t>(packet.size())}, packet});
}

// An EBML header whose DocType is `docType`, after an EBMLVersion element.
Bytes Ebml(const std::string& docType) {
  const Bytes children =
      Cat({Bytes{0x42, 0x86, 0x81, 0x01}, Bytes{0x42, 0x82},
           Bytes{static_cast<std::uint8_t>(0x80 | docType.size())}, Ascii(docType)});
  return Cat({Bytes{0x1A, 0x45, 0xDF, 0xA3, static_cast<std::uint8_t>(0x80 | children.size())},
              children, Bytes{0x18, 0x53, 0x80, 0x67}});
}

// `count` transport packets of `size` bytes, the sync byte `at` bytes into each.
Bytes Packets(std::size_t count, std::size_t size, std::size_t at) {
  Bytes bytes(count * size, 0xFF);
  for (std::size_t i = 0; i < count; ++i) bytes[i * size + at] = 0x47;
  return bytes;
}

// An ID3v2.4 tag of `size` bytes of frames.
Bytes Id3(std::size_t size) {
  return Cat(
      {Ascii("ID3"), Bytes{4, 0, 0},
       Bytes{0, 0, static_cast<std::uint8_t>(size >> 7), static_cast<std::uint8_t>(size & 0x7F)},
       Bytes(size, 0)});
}

TEST(ForeignFormat, NamesEachByItsFirstBytes) {
  const struct {
    const char* name;
    Bytes head;
    Kind kind;
    bool mayHoldDts;
  } cases[] = {
      {"TTA", Cat({Ascii("TTA1"), Bytes(18, 0)}), Kind::kTta, false},
      {"TTA after an ID3v2 tag", Cat({Id3(300), Ascii("TTA1"), Bytes(18, 0)}), Kind::kTta, false},
      {"APE", Cat({Ascii("MAC "), Bytes{0x96, 0x0F}}), Kind::kApe, false},
      {"APE after an ID3v2 tag", Cat({Id3(20), Ascii("MAC ")}), Kind::kApe, false},
      {"M4A", Cat({Be32(32), Ascii("ftypM4A "), Bytes(20, 0)}), Kind::kM4a, false},
      {"M4B", Cat({Be32(24), Ascii("ftypM4B "), Bytes(12, 0)}), Kind::kM4a, false},
      {"MP4", Cat({Be32(32), Ascii("ftypisom"), Bytes(20, 0)}), Kind::kMp4, true},
      {"QuickTime", Cat({Be32(20), Ascii("ftypqt  "), Bytes(8, 0)}), Kind::kMp4, true},
      {"Opus", OggPage(Ascii("OpusHead\x01\x02")), Kind::kOggOpus, false},
      {"Ogg FLAC", OggPage(Cat({Bytes{0x7F}, Ascii("FLAC")})), Kind::kOggFlac, false},
      {"Vorbis", OggPage(Cat({Bytes{0x01}, Ascii("vorbis")})), Kind::kOggVorbis, false},
      {"Speex", OggPage(Ascii("Speex   ")), Kind::kOgg, false},
      {"Ogg cut in its first page", Ascii("OggS"), Kind::kOgg, false},
      {"Matroska", Ebml("matroska"), Kind::kMatroska, true},
      {"WebM", Ebml("webm"), Kind::kWebm, false},
      {"EBML without a DocType", Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x80}, Kind::kMatroska, true},
      {"MPEG-TS", Packets(6, 188, 0), Kind::kMpegTs, true},
      {"MPEG-TS of two packets", Packets(2, 188, 0), Kind::kMpegTs, true},
      {"M2TS", Packets(6, 192, 4), Kind::kM2ts, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto format = formats::NameForeignFormat(c.head);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->kind, c.kind);
    EXPECT_EQ(format->mayHoldDts, c.mayHoldDts);
    EXPECT_FALSE(format->name.empty());
  }
}

TEST(ForeignFormat, NamesNothingDtscdReads) {
  Bytes oneStray = Packets(6, 188, 0);
  oneStray[4 * 188] = 0x46;
  const struct {
    const char* name;
    Bytes head;
  } cases[] = {
      {"nothing", {}},
      {"WAVE", CdWaveFile(Bytes(64, 0))},
      {"FLAC", Cat({Ascii("fLaC"), Bytes(40, 0)})},
      {"a DTS stream (16be)", Cat({Bytes{0x7F, 0xFE, 0x80, 0x01}, RandomBytes(4092, 3)})},
      {"an MP3 file after its ID3v2 tag", Cat({Id3(30), Bytes{0xFF, 0xFB, 0x90, 0x00}})},
      {"ID3v2 cut short", Ascii("ID3\x04")},
      {"a container behind an ID3v2 tag", Cat({Id3(10), Ascii("OggS")})},
      {"one sync byte", Packets(1, 188, 0)},
      {"a sync byte out of step", oneStray},
      {"ftyp with a size too small", Cat({Be32(4), Ascii("ftypM4A ")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(formats::NameForeignFormat(c.head));
  }
}

TEST(ForeignFormat, GivesTheCommandThatMakesAFileDtscdReads) {
  const formats::ForeignFormat ape = *formats::NameForeignFormat(Ascii("MAC \x96\x0F"));
  const formats::ForeignFormat mkv = *formats::NameForeignFormat(Ebml("matroska"));
  const struct {
    formats::ForeignFormat format;
    std::string path;
    std::string line;
  } cases[] = {
      {ape, "x.ape", "ffmpeg -i x.ape x.wav"},
      {ape, "dir.v2/Disc", "ffmpeg -i dir.v2/Disc dir.v2/Disc.wav"},
      {ape, "misnamed.wav", "ffmpeg -i misnamed.wav misnamed-decoded.wav"},
      {ape, ".ape", "ffmpeg -i .ape .ape.wav"},
      {mkv, "x.mkv", "ffmpeg -i x.mkv -map 0:a:0 -c copy x.dts"},
      {mkv, "My Film's Cut.mkv",
       "ffmpeg -i 'My Film'\\''s Cut.mkv' -map 0:a:0 -c copy 'My Film'\\''s Cut.dts'"},
      {mkv, "x.dts", "ffmpeg -i x.dts -map 0:a:0 -c copy x-track.dts"},
      {mkv, "-", "ffmpeg -i - -map 0:a:0 -c copy track.dts"},
      {ape, "-", "ffmpeg -i - audio.wav"},
      {ape, "-x.ape", "ffmpeg -i -x.ape ./-x.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(formats::CommandLine(formats::FfmpegCommand(c.format, c.path)), c.line);
  }
  EXPECT_EQ(formats::CommandLine({"a", ""}), "a ''");
}

}  // namespace

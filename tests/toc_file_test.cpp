#include "toc_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cue::CueSheet;
using cue::Index;
using cue::TocError;
using cue::Track;

constexpr std::uint32_t T(std::uint32_t mm, std::uint32_t ss, std::uint32_t ff) {
  return (mm * 60 + ss) * 75 + ff;
}

// An index to the byte: its frame is the byte's, rounded down.
Index At(int number, std::size_t file, std::uint64_t byte) {
  return {number, file, static_cast<std::uint32_t>(byte / 2352), byte};
}

Track Made(int number, std::string type, std::size_t file, std::vector<Index> indexes) {
  Track track;
  track.number = number;
  track.type = std::move(type);
  track.file = file;
  track.indexes = std::move(indexes);
  return track;
}

struct GoodCase {
  const char* name;
  std::string text;
  CueSheet expected;
};

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  {  // What `cdrdao read-cd` writes: one big-endian image, CD-TEXT in Latin-1 with escapes, each
     // track's pause kept before its START, an index inside a track, a second language.
    CueSheet s;
    s.title = "Caf\xC3\xA9 \"Live\"";
    s.performer = "Band";
    s.catalog = "0123456789012";
    s.files = {{"data.bin", "MOTOROLA"}};
    s.tracks = {Made(1, "AUDIO", 0, {At(1, 0, 0)}),
                Made(2, "AUDIO", 0,
                     {At(0, 0, T(4, 0, 0) * 2352), At(1, 0, T(4, 2, 0) * 2352),
                      At(2, 0, T(5, 2, 0) * 2352)})};
    s.tracks[0].title = "One";
    s.tracks[0].performer = "Band";
    s.tracks[0].songwriter = "Writer";
    s.tracks[0].isrc = "DEXXX9800001";
    s.tracks[1].title = "Two";
    s.tracks[1].flags = {"DCP", "PRE"};
    cases.push_back({"read-cd", R"(CD_DA

CATALOG "0123456789012"
CD_TEXT {
  LANGUAGE_MAP {
    0 : EN
    1 : 8
  }

  LANGUAGE 0 {
    TITLE "Caf\351 \"Live\""
    PERFORMER "Band"
    SIZE_INFO { 0, 1, 2, 255}
  }
}

// Track 1
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "DEXXX9800001"
CD_TEXT {
  LANGUAGE 1 {
    TITLE "Eins"
  }
  LANGUAGE 0 {
    TITLE "One"
    PERFORMER "Band"
    SONGWRITER "Writer"
  }
}
FILE "data.bin" 0 04:00:00


// Track 2
TRACK AUDIO
COPY
PRE_EMPHASIS
CD_TEXT { LANGUAGE 0 { TITLE "Two" PERFORMER "" } }
FILE "data.bin" 04:00:00 03:00:00
START 00:02:00
INDEX 01:00:00
)",
                     s});
  }
  {  // A mixed-mode disc: the data track's 2048-byte sectors first, the audio after it at a
     // byte offset, with a hidden track before track 2's START; one file for both.
    CueSheet s;
    s.files = {{"disc.bin", "MOTOROLA"}};
    s.tracks = {Made(1, "MODE1/2048", 0, {At(1, 0, 0)}),
                Made(2, "AUDIO", 0, {At(0, 0, 614400), At(1, 0, 614400 + 150 * 2352)}),
                Made(3, "AUDIO", 0, {At(1, 0, 614400 + 300 * 2352)})};
    cases.push_back({"data track first", R"(CD_ROM
TRACK MODE1
DATAFILE "disc.bin" 00:04:00 // length in bytes: 614400
TRACK AUDIO
FILE "disc.bin" #614400 0 00:04:00
START 00:02:00
TRACK AUDIO
FILE "disc.bin" #614400 00:04:00
)",
                     s});
  }
  {  // Files of their own: a WAVE file, read as WAVE whatever its name's case; little-endian raw
     // samples (SWAP) counted in samples; silence that no file holds, with START inside it.
    CueSheet s;
    s.files = {{"One.WAV", "WAVE"}, {"two.raw", "BINARY"}};
    s.tracks = {Made(1, "AUDIO", 0, {At(1, 0, 0)}),
                Made(2, "AUDIO", 1, {At(1, 1, 4000), At(2, 1, 4000 + 94080)})};
    s.tracks[0].pregap = 150;
    s.tracks[1].pregap = 30;  // the silence before START; the rest a cue sheet cannot place
    s.tracks[1].flags = {"4CH"};
    cases.push_back({"WAVE, SWAP, silence", R"(TRACK AUDIO
PREGAP 00:02:00
FILE "One.WAV" 0
TRACK AUDIO
FOUR_CHANNEL_AUDIO
SILENCE 00:01:00
AUDIOFILE "two.raw" SWAP 1000 44100
START 00:00:30
INDEX 00:01:10
)",
                     s});
  }
  return cases;
}

TEST(TocFile, ReadsEachAsACueSheet) {
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    const cue::TocResult result = cue::ParseTocFile(c.text);
    ASSERT_TRUE(result.sheet) << "line " << result.line << ": " << cue::Describe(result.error);
    EXPECT_EQ(*result.sheet, c.expected);
    EXPECT_TRUE(cue::LooksLikeTocFile(c.text));
  }
}

// A hidden track before track 1 lies where cdrdao puts it: the image's start, before START.
TEST(TocFile, GivesTrack1sPregapAsAHiddenTrack) {
  const cue::TocResult result =
      cue::ParseTocFile("CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 01:00:00\nSTART 00:30:00\n");
  ASSERT_TRUE(result.sheet);
  EXPECT_EQ(cue::HiddenTrackStart(*result.sheet), At(0, 0, 0));
  EXPECT_EQ(result.sheet->tracks[0].Start().Byte(), T(0, 30, 0) * 2352u);
}

TEST(TocFile, RefusesABadFileNamingTheLine) {
  const std::string track = "TRACK AUDIO\n";  // line 1
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += track + "FILE \"a.bin\" 0 00:05:00\n";
  const struct {
    std::string text;
    int line;
    TocError error;
  } cases[] = {
      {"", 0, TocError::kNoTracks},
      {"CD_DA // nothing more\n", 0, TocError::kNoTracks},
      {"CD_DA\n" + track, 2, TocError::kNoFileData},
      {track + "SILENCE 00:10:00\n", 1, TocError::kNoFileData},
      {track + "FILE \"a.bin\"\n", 2, TocError::kMissingValue},
      {track + "FILE \"a.bin\" SWAP # 00:01:00\n", 2, TocError::kMissingValue},
      {"TRACK\n", 1, TocError::kMissingValue},
      {track + "FILE \"a.bin 0\n", 2, TocError::kUnterminatedString},
      {track + "FILE \"a.bin\" 0 00:60:00\n", 2, TocError::kTime},
      {track + "FILE \"a.bin\" 0 00:01\n", 2, TocError::kTime},
      {track + "FILE \"a.bin\" 0\nSTART 150\n", 3, TocError::kTime},
      {track + "FILE \"a.bin\" 99999999999999999999\n", 2, TocError::kNumber},
      {"CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"x\"\n", 4, TocError::kBrace},
      {track + "FILE \"a.bin\" 0\n}\n", 3, TocError::kBrace},
      {track + "FLAGS DCP\n", 2, TocError::kUnknownWord},
      {"TRACK MODE3\n", 1, TocError::kUnknownWord},
      {"FILE \"a.bin\" WAVE\n  TRACK 01 AUDIO\n", 1, TocError::kUnknownWord},  // a cue sheet
      {track + "FILE \"a.bin\" 0\nSTART\nSTART 00:01:00\n", 4, TocError::kStartTwice},
      {track + "FILE \"a.bin\" 0\nSTART\nPREGAP 00:02:00\n", 4, TocError::kStartTwice},
      {track + "FILE \"a.bin\" 0 00:01:00\nSTART 00:01:00\n", 3, TocError::kPastTrackEnd},
      {track + "FILE \"a.bin\" 0 00:10:00\nINDEX 00:10:00\n", 3, TocError::kPastTrackEnd},
      {track + "FILE \"a.bin\" 0 00:10:00\nSILENCE 00:02:00\nSTART 00:10:01\n", 4,
       TocError::kPastTrackEnd},
      // Without a START the track's own line: data of no length holds no INDEX 01.
      {"CD_ROM\n" + track + "DATAFILE \"a.bin\" 0\n", 2, TocError::kPastTrackEnd},
      {track + "FILE \"a.bin\" 00:10:00\n" + track + "FILE \"a.bin\" 0\n", 3,
       TocError::kOutOfOrder},
      {hundred, 199, TocError::kTooManyTracks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const cue::TocResult result = cue::ParseTocFile(c.text);
    EXPECT_FALSE(result.sheet);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.error, c.error) << cue::Describe(result.error);
    EXPECT_FALSE(cue::Describe(result.error).empty());
  }
}

TEST(TocFile, IsToldByItsFirstWord) {
  EXPECT_TRUE(cue::LooksLikeTocFile("// written by hand\n\nCD_DA\n"));
  EXPECT_TRUE(cue::LooksLikeTocFile("TRACK AUDIO\nFILE \"a.wav\" 0\n"));
  EXPECT_TRUE(cue::LooksLikeTocFile("CD_TEXT {"));
  EXPECT_FALSE(cue::LooksLikeTocFile("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n"));
  EXPECT_FALSE(cue::LooksLikeTocFile("REM a cue sheet"));
  EXPECT_FALSE(cue::LooksLikeTocFile(std::string("CD_DA\0", 6)));
  EXPECT_FALSE(cue::LooksLikeTocFile(""));
  EXPECT_FALSE(cue::LooksLikeTocFile("\"CD_DA\""));
}

}  // namespace

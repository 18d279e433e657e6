#include "cue_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using cue::CueError;
using cue::CueSheet;
using cue::Index;
using cue::Track;

constexpr std::uint32_t T(std::uint32_t mm, std::uint32_t ss, std::uint32_t ff) {
  return (mm * 60 + ss) * 75 + ff;
}

Track Audio(int number, std::size_t file, std::vector<Index> indexes, std::string title = "") {
  Track track;
  track.number = number;
  track.type = "AUDIO";
  track.file = file;
  track.title = std::move(title);
  track.indexes = std::move(indexes);
  // Spelled out, not left to Track's defaults: a track whose sheet names no gap has none.
  track.pregap = 0;
  track.postgap = 0;
  return track;
}

struct GoodCase {
  const char* name;
  std::string text;
  CueSheet expected;
};

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;

  {  // An image of the whole disc, gapless, as EAC writes it, with titles holding / and quotes.
    CueSheet s;
    s.title = "Album";
    s.performer = "Artist";
    s.catalog = "0123456789012";
    s.files = {{"Artist - Album.flac", "WAVE"}};
    s.tracks = {Audio(1, 0, {{1, 0, 0}}, "One / Two"),
                Audio(2, 0, {{0, 0, T(4, 10, 20)}, {1, 0, T(4, 12, 0)}}, "Say \"Hello\""),
                Audio(3, 0, {{1, 0, T(8, 0, 74)}, {2, 0, T(9, 0, 0)}}, "a\\b:c*d?e<f>g|h")};
    s.tracks[0].performer = "Artist";
    s.tracks[0].songwriter = "Writer";
    s.tracks[0].isrc = "USABC9700001";
    s.tracks[1].flags = {"DCP", "PRE"};
    cases.push_back({"gapless image", R"(REM GENRE Classical
REM DATE 1997
REM COMMENT "ExactAudioCopy v1.6"
CATALOG 0123456789012
PERFORMER "Artist"
TITLE "Album"
FILE "Artist - Album.flac" WAVE
  TRACK 01 AUDIO
    TITLE "One / Two"
    PERFORMER "Artist"
    SONGWRITER "Writer"
    ISRC USABC9700001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Say "Hello""
    FLAGS DCP PRE
    INDEX 00 04:10:20
    INDEX 01 04:12:00
  TRACK 03 AUDIO
    TITLE "a\b:c*d?e<f>g|h"
    INDEX 01 08:00:74
    INDEX 02 09:00:00
)",
                     s});
  }
  {  // A file a track, each pause kept at the end of the track before it; PREGAP and POSTGAP.
    CueSheet s;
    s.files = {{"01.wav", "WAVE"}, {"02 two words.wav", "WAVE"}, {"03.bin", "BINARY"}};
    s.tracks = {Audio(1, 0, {{1, 0, 0}}), Audio(2, 1, {{0, 0, T(3, 1, 2)}, {1, 1, 0}}),
                Audio(3, 2, {{1, 2, 0}})};
    s.tracks[0].pregap = T(0, 2, 0);
    s.tracks[2].postgap = T(0, 1, 30);
    cases.push_back({"several files", R"(FILE "01.wav" WAVE
  TRACK 01 AUDIO
    PREGAP 00:02:00
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 03:01:02
FILE "02 two words.wav" WAVE
    INDEX 01 00:00:00
FILE "03.bin" BINARY
  TRACK 03 AUDIO
    INDEX 01 00:00:00
    POSTGAP 00:01:30
)",
                     s});
  }
  {  // Windows line ends and a byte order mark; a data track at the end of an enhanced CD.
    CueSheet s;
    s.title = "Disc";
    s.files = {{"disc.bin", "MOTOROLA"}, {"data.bin", "BINARY"}};
    s.tracks = {Audio(1, 0, {{1, 0, 0}}, "Song")};
    Track data;
    data.number = 2;
    data.type = "MODE1/2352";
    data.file = 1;
    data.indexes = {{1, 1, 0}};
    s.tracks.push_back(data);
    cases.push_back(
        {"CRLF, BOM, data track",
         "\xEF\xBB\xBFTITLE \"Disc\"\r\nFILE \"disc.bin\" MOTOROLA\r\n  TRACK 01 AUDIO\r\n"
         "    TITLE \"Song\"\r\n    INDEX 01 00:00:00\r\n\r\nFILE \"data.bin\" BINARY\r\n"
         "  TRACK 02 MODE1/2352\r\n    INDEX 01 00:00:00\r\n",
         s});
  }
  {  // Unquoted values, commands in lower case, tabs, old Mac line ends, no line end at the end,
     // and a title in Latin-1 bytes, kept as they are. Minutes past 99.
    CueSheet s;
    s.performer = "Some Body";
    s.files = {{"my image.aiff", "AIFF"}};
    s.tracks = {Audio(1, 0, {{1, 0, T(0, 0, 1)}}, "Caf\xE9 au lait"),
                Audio(7, 0, {{1, 0, T(123, 59, 74)}})};
    cases.push_back({"unquoted, lower case, CR",
                     "performer Some Body\rfile my image.aiff aiff\r\ttrack 1 audio\r\t\ttitle "
                     "Caf\xE9 au lait  \r\t\tindex 1 00:00:01\r\ttrack 07 audio\r\t\tindex 01 "
                     "123:59:74",
                     s});
  }
  return cases;
}

TEST(CueSheet, ParsesEachSheet) {
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    const cue::CueResult result = cue::ParseCueSheet(c.text);
    ASSERT_TRUE(result.sheet) << "line " << result.line << ": " << cue::Describe(result.error);
    EXPECT_EQ(*result.sheet, c.expected);
    for (const Track& track : result.sheet->tracks) EXPECT_EQ(track.Start().number, 1);
  }
}

TEST(CueSheet, RefusesABadSheetNamingTheLine) {
  const std::string head = "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n";  // lines 1 and 2
  const struct {
    std::string text;
    int line;
    CueError error;
  } cases[] = {
      {"", 0, CueError::kNoTracks},
      {"\xEF\xBB\xBFREM only a remark\r\n", 0, CueError::kNoTracks},
      {"TITLE \"x\"\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\n", 2, CueError::kTrackBeforeFile},
      {"FILE \"a.wav\" WAVE\nINDEX 01 00:00:00\n", 2, CueError::kOutsideTrack},
      {head + "    INDEX 01 00:60:00\n", 3, CueError::kTime},
      {head + "    INDEX 01 00:00:75\n", 3, CueError::kTime},
      {head + "    INDEX 01 00:00\n", 3, CueError::kTime},
      {head + "    INDEX 01 0a:00:00\n", 3, CueError::kTime},
      {head + "    INDEX 02 00:00:00\n", 3, CueError::kIndexNumber},
      {head + "    INDEX 00 00:00:00\n    INDEX 02 00:01:00\n", 4, CueError::kIndexNumber},
      {head + "    INDEX 01\n", 3, CueError::kMissingArgument},
      {head + "    INDEX 01 00:00:00 00:01:00\n", 3, CueError::kExtraArgument},
      {head + "    INDEX 01 00:10:00\n  TRACK 02 AUDIO\n    INDEX 01 00:09:74\n", 5,
       CueError::kIndexBeforeLast},
      {head + "    INDEX 01 00:00:00\n    PREGAP 00:02:00\n", 4, CueError::kPregapAfterIndex},
      {head + "    INDEX 00 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n", 2,
       CueError::kNoIndex01},
      {head + "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n", 4, CueError::kNoIndex01},
      {head + "    INDEX 01 00:00:00\n  TRACK 01 AUDIO\n", 4, CueError::kTrackNumber},
      {"FILE \"a.wav\" WAVE\n  TRACK 00 AUDIO\n", 2, CueError::kTrackNumber},
      {"FILE \"a.wav\" WAVE\n  TRACK 100 AUDIO\n", 2, CueError::kTrackNumber},
      {"FILE \"a.wav\" WAVE\n  TRACK 01\n", 2, CueError::kMissingArgument},
      {"FILE \"a.wav\"\n", 1, CueError::kMissingArgument},
      {"FILE a.wav\n", 1, CueError::kMissingArgument},
      {"FILE \"a.wav WAVE\n", 1, CueError::kUnterminatedQuote},
      {head + "    TITLE \"Unclosed\n", 3, CueError::kUnterminatedQuote},
      {head + "    TITLE \"A\" B\n", 3, CueError::kExtraArgument},
      {head + "    TITLE\n", 3, CueError::kMissingArgument},
      {"\r\n\r\nHELLO WORLD\r\n", 3, CueError::kUnknownCommand},
      {std::string("fLaC\0\0\0\"binary", 14), 1, CueError::kUnknownCommand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const cue::CueResult result = cue::ParseCueSheet(c.text);
    EXPECT_FALSE(result.sheet);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.error, c.error) << cue::Describe(result.error);
    EXPECT_FALSE(cue::Describe(result.error).empty());
  }
}

TEST(TrackFileName, ReplacesWhatNoFileSystemTakes) {
  const std::string long250(250, 'x');
  // 246 bytes are left to a title: the cut falls inside the second é, and takes it whole.
  const std::string longUtf8 = std::string(245, 'x') + "\xC3\xA9\xC3\xA9";
  const struct {
    int number;
    std::string title;
    std::string expected;
  } cases[] = {
      {1, "Song", "01 - Song.dts"},
      {12, R"(AC/DC: Who? "Me" <1|2> *\)", "12 - AC_DC_ Who_ _Me_ _1_2_ __.dts"},
      {3, "", "03.dts"},
      {4, " ... ", "04.dts"},
      {5, "..hidden", "05 - hidden.dts"},
      {6, "trailing dots. . ", "06 - trailing dots.dts"},
      {7, std::string("tab\there\x01\x7F", 10), "07 - tab_here__.dts"},
      {8, "Caf\xC3\xA9 \xE9t\xE9", "08 - Caf\xC3\xA9 \xE9t\xE9.dts"},
      {99, long250, "99 - " + std::string(246, 'x') + ".dts"},
      {9, longUtf8, "09 - " + std::string(245, 'x') + ".dts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string name = cue::TrackFileName(c.number, c.title);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), 255u);
  }
}

// A programme before track 1's INDEX 01 (a hidden track) is read as track 1's INDEX 00; where it
// lies decides whether it is one.
TEST(CueSheet, FindsAHiddenTrackInTrack1sPregap) {
  const std::string one = "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n";
  const std::string two = "  TRACK 02 AUDIO\n    INDEX 00 00:50:00\n    INDEX 01 00:52:00\n";
  const struct {
    const char* name;
    std::string text;
    std::optional<Index> expected;
  } cases[] = {
      {"in the image, as EAC writes it",
       one + "    INDEX 00 00:00:00\n    INDEX 01 00:32:45\n" + two, Index{0, 0, 0}},
      {"in a file of its own",
       "FILE \"00.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
       "FILE \"01.wav\" WAVE\n    INDEX 01 00:00:00\n",
       Index{0, 0, 0}},
      {"an empty pause", one + "    INDEX 00 00:10:00\n    INDEX 01 00:10:00\n", std::nullopt},
      {"silence that no file holds", one + "    PREGAP 00:02:00\n    INDEX 01 00:00:00\n" + two,
       std::nullopt},
      {"a pause before track 2 only", one + "    INDEX 01 00:00:00\n" + two, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cue::CueResult result = cue::ParseCueSheet(c.text);
    ASSERT_TRUE(result.sheet) << "line " << result.line << ": " << cue::Describe(result.error);
    EXPECT_EQ(cue::HiddenTrackStart(*result.sheet), c.expected);
  }
}

}  // namespace

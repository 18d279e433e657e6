// The tracks of a cue sheet over its images' bytes: each track's span, the frame that goes to
// each track (a frame across an index to the side nearest it), and what is taken for a sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cue_input.h"
#include "cue_tracks.h"

namespace {

using namespace std::string_literals;

cue::CueSheet Parse(const std::string& text) {
  const cue::CueResult result = cue::ParseCueSheet(text);
  EXPECT_TRUE(result.sheet.has_value()) << "line " << result.line;
  return result.sheet.value_or(cue::CueSheet{});
}

// Two images: three tracks in the first (the second with a pause, INDEX 00, before its start),
// and in the second one whose pause lies at the end of the first image.
const char* const kTwoImages =
    "FILE \"a.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n"
    "  TRACK 03 AUDIO\n    INDEX 01 01:00:74\n    INDEX 02 01:10:00\n"
    "  TRACK 04 AUDIO\n    INDEX 00 01:20:00\n"
    "FILE \"b.wav\" WAVE\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 05 MODE1/2352\n    INDEX 01 00:10:00\n";

TEST(TrackSpans, RunFromEachIndex01ToTheNextInTheSameFile) {
  const cue::CueSheet sheet = Parse(kTwoImages);
  constexpr std::uint64_t kSecond = 75 * kBytesPerCueFrame;
  const std::vector<TrackSpan> a = TrackSpans(sheet, 0);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].track, 0u);
  EXPECT_EQ(a[0].start, 0u);
  EXPECT_EQ(a[0].end, 6 * kSecond);  // the pause before track 2 is track 1's
  EXPECT_EQ(a[1].start, 6 * kSecond);
  EXPECT_EQ(a[1].end, 60 * kSecond + 74 * kBytesPerCueFrame);
  EXPECT_EQ(a[2].start, 60 * kSecond + 74 * kBytesPerCueFrame);
  EXPECT_FALSE(a[2].end.has_value());  // to the end of the image
  const std::vector<TrackSpan> b = TrackSpans(sheet, 1);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].track, 3u);  // track 4: its INDEX 01 is in b.wav
  EXPECT_EQ(b[0].start, 0u);
  EXPECT_EQ(b[0].end, 10 * kSecond);
  EXPECT_EQ(b[1].track, 4u);
  EXPECT_TRUE(TrackSpans(sheet, 2).empty());
}

TEST(TrackAssigner, GivesEachFrameToTheTrackItStartsInOrAcrossAnIndexToTheNearestSide) {
  // Spans starting at 0, 1000 and 5000 bytes; frames of 100 bytes.
  const std::vector<TrackSpan> spans = {{0, 0, 1000}, {1, 1000, 5000}, {2, 5000, std::nullopt}};
  struct Case {
    std::uint64_t offset;
    std::size_t span;
  };
  const Case cases[] = {
      {0, 0},    {800, 0},
      {949, 0},   // starts 51 bytes before the index, ends 49 after it: the cut after it
      {950, 1},   // halfway: the cut before it, at the frame's start
      {1050, 1},  // starts in track 2
      {4990, 2},  // starts 10 bytes before the index: the cut before it
      {6000, 2}, {100000, 2},
  };
  TrackAssigner assigner(spans);
  for (const Case& c : cases) EXPECT_EQ(assigner.Assign(c.offset, 100), c.span) << c.offset;
}

TEST(TrackAssigner, GivesWhatPrecedesTheFirstIndexToTheFirstTrack) {
  const std::vector<TrackSpan> spans = {{0, 1000, 2000}, {1, 2000, std::nullopt}};
  TrackAssigner assigner(spans);
  EXPECT_EQ(assigner.Assign(0, 100), 0u);
  EXPECT_EQ(assigner.Assign(960, 100), 0u);
  EXPECT_EQ(assigner.Assign(1960, 100), 1u);
}

TEST(CueSheetKind, IsToldByItsSuffixAndItsFirstCommand) {
  struct Case {
    std::string text;
    bool sheet;
  };
  const Case cases[] = {
      {"REM GENRE Rock\r\nFILE \"a.wav\" WAVE\r\n", true},
      {"\xEF\xBB\xBF"
       "FILE \"a.flac\" WAVE\n",
       true},
      {"\n\n  title \"Album\"\n", true},
      {"PERFORMER \"A\"\n", true},
      {"CATALOG 0123456789012\n", true},
      {"CDTEXTFILE \"a.cdt\"\n", true},
      {"SONGWRITER \"A\"\n", true},
      {"RIFF\x24\0\0\0WAVEfmt "s, false},
      {"fLaC\0\0\0\x22"s, false},
      {"\x7F\xFE\x80\x01\xFC\x3C", false},
      {"TITLE \"tag\"\n\0\x7F\xFE\x80\x01"s, false},  // a stream after a tag
      {"FILES \"a.wav\" WAVE\n", false},
      {"REM", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeCueSheet(c.text), c.sheet) << c.text;
  EXPECT_TRUE(HasCueSuffix("album.cue"));
  EXPECT_TRUE(HasCueSuffix("dir/Album.CUE"));
  EXPECT_FALSE(HasCueSuffix(".cue"));
  EXPECT_FALSE(HasCueSuffix("album.cue.wav"));
  EXPECT_FALSE(HasCueSuffix("-"));
}

}  // namespace

// The tracks of a cue sheet over its images' bytes: each track's span, the frame that goes to
// each track (a frame across an index to the side nearest it), what the survey of an image says
// of each track, and what is taken for a sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cue_tracks.h"
#include "dts_frames.h"
#include "dts_scanner.h"
#include "examine.h"
#include "problem_rules.h"
#include "problems.h"
#include "sheet_text.h"
#include "track_report.h"
#include "track_survey.h"

namespace {

using namespace std::string_literals;

cue::CueSheet Parse(const std::string& text) {
  const cue::CueResult result = cue::ParseCueSheet(text);
  EXPECT_TRUE(result.sheet.has_value()) << "line " << result.line;
  return result.sheet.value_or(cue::CueSheet{});
}

// Scans `input`, an image, into `survey`, to the end.
void ScanImage(const Bytes& input, TrackSurvey& survey) {
  dts::Scanner scanner(survey, dts::kAllForms, false);
  scanner.Push(input);
  scanner.Finish();
  survey.Finish();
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
  constexpr std::uint64_t kSecond = 75 * cue::kBytesPerFrame;
  const std::vector<TrackSpan> a = TrackSpans(sheet, 0);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].track, 0u);
  EXPECT_EQ(a[0].start, 0u);
  EXPECT_EQ(a[0].end, 6 * kSecond);  // the pause before track 2 is track 1's
  EXPECT_EQ(a[1].start, 6 * kSecond);
  EXPECT_EQ(a[1].end, 60 * kSecond + 74 * cue::kBytesPerFrame);
  EXPECT_EQ(a[2].start, 60 * kSecond + 74 * cue::kBytesPerFrame);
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

// A survey of an image sorts its frames into tracks as they pass: a track of silence between
// two, a stream that starts after its index, and one stream running on across an index, cut at
// the frame nearest it.
TEST(TrackSurvey, SortsTheFramesIntoTracksAndSaysWhatIsInEach) {
  // 3 frames of 1792 bytes, 10000 zeros, then 8 frames back to back.
  const Bytes input = Cat({MakeStream({}, 3, 1), Bytes(10000, 0), MakeStream({}, 8, 10)});
  // Track 2 in the zeros (sector 3, byte 7056), track 3 at sector 6 (byte 14112, 1264 bytes
  // before its stream), track 4 at sector 11 (byte 25872): inside the sixth frame of the second
  // stream, [24336, 26128), 256 bytes before its end, so that frame stays with track 3.
  const cue::CueSheet sheet = Parse(
      "FILE \"a.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:00:03\n"
      "  TRACK 03 AUDIO\n    INDEX 01 00:00:06\n"
      "  TRACK 04 AUDIO\n    INDEX 01 00:00:11\n");
  TrackSurvey survey(sheet, 0);
  ScanImage(input, survey);
  const std::vector<SheetTrack> tracks = survey.Tracks(input.size());
  ASSERT_EQ(tracks.size(), 4u);
  struct Expected {
    std::uint64_t start, length, frames, offset;
    bool silent, runsOn;
  };
  const Expected expected[] = {
      {0, 7056, 3, 0, false, false},
      {7056, 7056, 0, 0, true, false},
      {14112, 11760, 6, 15376, false, false},
      {25872, input.size() - 25872, 2, 15376 + 6 * 1792, false, true},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const SheetTrack& t = tracks[i];
    const Expected& e = expected[i];
    EXPECT_EQ(t.number, static_cast<int>(i + 1));
    EXPECT_EQ(t.start, e.start) << i;
    EXPECT_EQ(t.length, e.length) << i;
    EXPECT_EQ(t.programme.frames, e.frames) << i;
    if (e.frames > 0) {
      EXPECT_EQ(t.programme.offset, e.offset) << i;
    }
    EXPECT_EQ(t.silent, e.silent) << i;
    EXPECT_EQ(t.runsOn, e.runsOn) << i;
  }
  EXPECT_EQ(tracks[3].programme.samplesBefore, 9u * 512);
  EXPECT_EQ(survey.Facts().frames, 11u);  // the file's own facts as for any file
}

// A broken stretch is the track's where its damage starts, and a problem of that track alone.
TEST(TrackSurvey, GivesABrokenStretchToTheTrackItStartsIn) {
  // 12 frames of 1792 bytes; track 2 from sector 3 (byte 7056); the sync of the frame at 10752
  // zeroed, so that the one before does not end where the next begins.
  Bytes input = MakeStream({}, 12, 1);
  std::fill_n(input.begin() + 10752, 4, 0);
  const cue::CueSheet sheet = Parse(
      "FILE \"a.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:00:03\n");
  TrackSurvey survey(sheet, 0);
  ScanImage(input, survey);
  ASSERT_EQ(survey.Facts().brokenStretches, 1u);
  const std::vector<SheetTrack> tracks = survey.Tracks(input.size());
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_FALSE(tracks[0].broken);
  EXPECT_TRUE(tracks[1].broken);
  const std::vector<Problem> problems = TrackProblems(tracks[1]);
  EXPECT_NE(std::find(problems.begin(), problems.end(), Problem::kBrokenFrames), problems.end());
  const std::vector<Problem> first = TrackProblems(tracks[0]);
  EXPECT_EQ(std::find(first.begin(), first.end(), Problem::kBrokenFrames), first.end());
}

// A burning program gives a track the length its sheet gives it: a track is short by that, not
// by the frames in it (a stream of 3.98 s in a track of 6 s is no short track), for the track
// and for the image.
TEST(TrackProblems, ATrackIsShortByItsSheetsLength) {
  SheetTrack t;
  t.number = 2;
  t.programme.header.sampleRate = 44100;
  t.programme.frames = 343;
  t.programme.samples = 343 * 512;  // 3.982 s
  for (const auto& [sectors, isShort] :
       {std::pair<std::uint64_t, bool>{451, false}, {300, false}, {299, true}}) {
    t.length = sectors * 2352;  // 300 sectors: 4 s
    const std::vector<Problem> problems = TrackProblems(t);
    EXPECT_EQ(std::find(problems.begin(), problems.end(), Problem::kShort) != problems.end(),
              isShort)
        << sectors;

    FileReport report;
    report.readable = true;
    report.wave = true;
    report.format = WaveFormat::Pcm(2, 44100, 16);
    report.form = dts::Form::k14le;
    report.facts.frames = t.programme.frames;
    report.facts.first = t.programme.header;
    report.facts.samples = t.programme.samples;
    PutTracks(report, {t});
    FindProblems(report);
    EXPECT_EQ(std::find(report.problems.begin(), report.problems.end(), Problem::kShort) !=
                  report.problems.end(),
              isShort)
        << sectors;
    if (isShort) {
      EXPECT_EQ(ProblemAdvice(Problem::kShort, report).substr(0, 41),
                "track 2 is, by its cue sheet, 3.987 s, un");
    }
  }
}

// An image cut short: the tracks whose index lies at or past its end are missing, which the
// report says, rather than taking them for tracks without DTS.
TEST(TrackSurvey, SaysWhichTracksStartPastTheEndOfAnImageCutShort) {
  // 5376 bytes, short of sector 3; track 2 runs a sector by the sheet, track 3 to the end.
  const Bytes input = MakeStream({}, 3, 1);
  const cue::CueSheet sheet = Parse(
      "FILE \"a.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:00:03\n"
      "  TRACK 03 MODE1/2352\n    INDEX 01 00:00:04\n");
  TrackSurvey survey(sheet, 0);
  ScanImage(input, survey);
  FileReport report;
  report.tracks = survey.Tracks(input.size());
  ASSERT_EQ(report.tracks.size(), 3u);
  EXPECT_FALSE(report.tracks[0].pastEnd);
  EXPECT_TRUE(report.tracks[1].pastEnd);
  EXPECT_TRUE(report.tracks[2].pastEnd);
  const std::string text = TrackLines(report);
  for (const char* line :
       {"    2                   at 0:00.040 (00:00:03), 0:00.013 (00:00:01) long; starts past "
        "the end of the image: the image is cut short, or is not the sheet's; no file\n",
        "    3                   at 0:00.053 (00:00:04), 0:00.000 (00:00:00) long; starts past "
        "the end of the image: the image is cut short, or is not the sheet's; no file\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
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
  for (const Case& c : cases) EXPECT_EQ(cue::LooksLikeCueSheet(c.text), c.sheet) << c.text;
  // A sheet in UTF-16 (either byte order, by its mark) is a sheet once read as UTF-8.
  EXPECT_TRUE(cue::LooksLikeCueSheet(
      cue::DecodeSheetText("\xFF\xFET\0I\0T\0L\0E\0 \0\"\0A\0\"\0\n\0"s).text));
  EXPECT_TRUE(cue::LooksLikeCueSheet(cue::DecodeSheetText("\xFE\xFF\0R\0E\0M\0 \0X\0\n"s).text));
  EXPECT_TRUE(cue::HasCueSuffix("album.cue"));
  EXPECT_TRUE(cue::HasCueSuffix("dir/Album.CUE"));
  EXPECT_FALSE(cue::HasCueSuffix(".cue"));
  EXPECT_FALSE(cue::HasCueSuffix("album.cue.wav"));
  EXPECT_FALSE(cue::HasCueSuffix("-"));
}

}  // namespace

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
  EXPECT_FALSE(a[0].pause.has_value());
  EXPECT_EQ(a[1].start, 6 * kSecond);
  EXPECT_EQ(a[1].pause, 4 * kSecond);
  EXPECT_EQ(a[1].end, 60 * kSecond + 74 * cue::kBytesPerFrame);
  EXPECT_EQ(a[2].start, 60 * kSecond + 74 * cue::kBytesPerFrame);
  EXPECT_FALSE(a[2].end.has_value());  // to the end of the image
  const std::vector<TrackSpan> b = TrackSpans(sheet, 1);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].track, 3u);  // track 4: its INDEX 01 is in b.wav
  EXPECT_EQ(b[0].start, 0u);
  EXPECT_EQ(b[0].end, 10 * kSecond);
  EXPECT_FALSE(b[0].pause.has_value());  // its pause lies in the file before
  EXPECT_EQ(b[1].track, 4u);
  EXPECT_TRUE(TrackSpans(sheet, 2).empty());
  for (const TrackSpan& span : a) EXPECT_FALSE(span.hidden);
}

// A stream in track 1's pregap is a track of its own, before track 1: in the image, or in a
// file of its own; its file is named after the disc's title, or after that file.
TEST(TrackSpans, PutTheHiddenTrackInTrack1sPregap) {
  const cue::CueSheet image = Parse(
      "TITLE \"Album\"\nFILE \"disc.wav\" WAVE\n"
      "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:32:45\n"
      "  TRACK 02 AUDIO\n    INDEX 00 01:00:00\n    INDEX 01 01:02:00\n");
  const std::vector<TrackSpan> spans = TrackSpans(image, 0);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_TRUE(spans[0].hidden);
  EXPECT_EQ(spans[0].track, 0u);
  EXPECT_EQ(spans[0].start, 0u);
  EXPECT_EQ(spans[0].end, (32 * 75 + 45) * cue::kBytesPerFrame);
  EXPECT_FALSE(spans[1].hidden);
  EXPECT_EQ(spans[1].start, (32 * 75 + 45) * cue::kBytesPerFrame);
  EXPECT_FALSE(spans[1].pause.has_value());  // what track 1's pregap holds is the hidden track
  EXPECT_EQ(spans[2].pause, 60 * 75 * cue::kBytesPerFrame);
  EXPECT_EQ(HiddenTrackTitle(image, 0), "Album");

  const cue::CueSheet files = Parse(
      "FILE \"cd1/00 Before.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
      "FILE \"cd1/01.wav\" WAVE\n    INDEX 01 00:00:00\n");
  const std::vector<TrackSpan> own = TrackSpans(files, 0);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].hidden);
  EXPECT_FALSE(own[0].end.has_value());
  ASSERT_EQ(TrackSpans(files, 1).size(), 1u);
  EXPECT_FALSE(TrackSpans(files, 1)[0].hidden);
  EXPECT_EQ(HiddenTrackTitle(files, 0), "00 Before");
}

// A span of a track, without a pause before it.
TrackSpan Span(std::size_t track, std::uint64_t start, std::optional<std::uint64_t> end) {
  return {track, start, end, std::nullopt, false};
}

// Streams given to an assigner, frame by frame (frames of 2048 bytes, as a CD carries them):
// each from `first` on, `frames` of them, and a pause after it where `pause`.
struct StreamRun {
  std::uint64_t first;
  int frames;
  bool pause = false;
};

// For each run, how many of its frames went to each span ("0:50 1:50"), of the frames' runs
// and spans in order.
std::vector<std::string> Counts(std::size_t runs, std::size_t spans,
                                const std::vector<std::size_t>& runOf,
                                const std::vector<std::size_t>& spanOf) {
  EXPECT_EQ(spanOf.size(), runOf.size());
  std::vector<std::vector<std::size_t>> count(runs, std::vector<std::size_t>(spans));
  for (std::size_t i = 0; i < spanOf.size() && i < runOf.size(); ++i) ++count[runOf[i]][spanOf[i]];
  std::vector<std::string> sorted(runs);
  for (std::size_t r = 0; r < runs; ++r) {
    for (std::size_t s = 0; s < spans; ++s) {
      if (count[r][s] == 0) continue;
      if (!sorted[r].empty()) sorted[r] += ' ';
      sorted[r] += std::to_string(s);
      sorted[r] += ':';
      sorted[r] += std::to_string(count[r][s]);
    }
  }
  return sorted;
}

// The runs given to an assigner of `spans`, as Counts() gives where their frames went.
std::vector<std::string> Sort(const std::vector<TrackSpan>& spans,
                              const std::vector<StreamRun>& runs) {
  constexpr std::uint64_t kFrame = 2048;
  TrackAssigner assigner(spans);
  std::vector<std::size_t> runOf;
  std::vector<std::size_t> spanOf;
  const auto take = [&] {
    while (const std::optional<std::size_t> span = assigner.Take()) spanOf.push_back(*span);
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (int i = 0; i < runs[r].frames; ++i) {
      runOf.push_back(r);
      take();  // what waited comes first
      if (const std::optional<std::size_t> span =
              assigner.Frame(runs[r].first + i * kFrame, kFrame, i == 0)) {
        EXPECT_FALSE(assigner.Take().has_value());
        spanOf.push_back(*span);
      }
      take();
    }
    if (runs[r].pause) assigner.Stop();
    take();
  }
  assigner.Finish();
  take();
  return Counts(runs.size(), spans.size(), runOf, spanOf);
}

// Where a new stream starts is a track's boundary, whatever the index says, as a read offset
// moves every start: a stream that starts within a second before an index (a rip that reads
// late) or in the pause that the sheet puts before it is the track's after it, and the end of
// one that ends within a second after an index (a rip that reads early) is the track's before
// it. Only one stream running on across an index is cut there, at the frame nearest it.
TEST(TrackAssigner, TakesWhereAStreamStartsForTheBoundaryAndTheIndexOnlyInsideOne) {
  constexpr std::uint64_t kFrame = 2048;
  constexpr std::uint64_t kSecond = 44100 * 4;
  constexpr std::uint64_t kIndex = 10 * kSecond;  // track 2's INDEX 01
  const std::vector<TrackSpan> spans = {Span(0, 0, kIndex), Span(1, kIndex, std::nullopt)};
  std::vector<TrackSpan> paused = spans;
  paused[1].pause = kIndex - 2 * kSecond;
  // `late`: samples the second stream starts before the index (below 0: after it); the first
  // stream ends there, right before it or (`pause`) before a pause.
  const auto twoStreams = [](std::int64_t late, bool pause) {
    const std::uint64_t at = kIndex - late * 4;
    return std::vector<StreamRun>{{at - 100 * kFrame, 100, pause}, {at, 100}};
  };
  const struct Case {
    const char* name;
    const std::vector<TrackSpan>& spans;
    std::vector<StreamRun> runs;
    std::vector<std::string> sorted;
  } cases[] = {
      {"a change of stream at the index", spans, twoStreams(0, false), {"0:100", "1:100"}},
      {"200 samples late", spans, twoStreams(200, false), {"0:100", "1:100"}},
      {"300 samples late", spans, twoStreams(300, false), {"0:100", "1:100"}},
      {"2950 samples late, after a pause", spans, twoStreams(2950, true), {"0:100", "1:100"}},
      {"667 samples early", spans, twoStreams(-667, false), {"0:100", "1:100"}},
      {"2950 samples early, a pause after the first",
       spans,
       twoStreams(-2950, true),
       {"0:100", "1:100"}},
      {"a second stream 2 s before the index stays",
       spans,
       twoStreams(2 * 44100, true),
       {"0:100", "0:100"}},
      {"but not in the pause the sheet gives",
       paused,
       twoStreams(3 * 44100 / 2, true),
       {"0:100", "1:100"}},
      // The index falls 1000 bytes into frame 300, nearer its start: the cut comes before it.
      {"one stream across the index", spans, {{kIndex - 300 * kFrame - 1000, 350}}, {"0:300 1:50"}},
      {"one stream across it, cut 1100 bytes into a frame",
       spans,
       {{kIndex - 300 * kFrame - 1100, 350}},
       {"0:301 1:49"}},
      {"one stream across it, to the end of the input",
       spans,
       {{kIndex - 300 * kFrame - 1000, 302}},
       {"0:300 1:2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sort(c.spans, c.runs), c.sorted) << c.name;
}

// A read offset moves a stream less than half a track: where tracks are short, the reach is.
TEST(TrackAssigner, ReachesNoFartherThanHalfATrack) {
  const std::vector<TrackSpan> spans = {Span(0, 0, 100000), Span(1, 100000, 200000),
                                        Span(2, 200000, std::nullopt)};
  TrackAssigner assigner(spans);
  EXPECT_EQ(assigner.StartSpan(49999), 0u);
  EXPECT_EQ(assigner.StartSpan(50000), 1u);
  EXPECT_EQ(assigner.StartSpan(120000), 1u);
  EXPECT_EQ(assigner.StartSpan(160000), 2u);
  EXPECT_EQ(assigner.SpanAt(160000), 1u);
  // A stream across an index runs on once it is half through the track after it (frame 39 lies
  // across the index, mostly after it), though it ends within a second of the index; and the
  // stream after it, as near the next index, is that track's.
  EXPECT_EQ(Sort(spans, {{20000, 70}, {20000 + 70 * 2048, 10}}),
            (std::vector<std::string>{"0:39 1:31", "2:10"}));
  EXPECT_EQ(Sort(spans, {{40000, 20}, {80960, 10}}), (std::vector<std::string>{"0:20", "1:10"}));
}

TEST(TrackAssigner, GivesWhatPrecedesTheFirstIndexToTheFirstTrack) {
  const std::vector<TrackSpan> spans = {Span(0, 1000, 2000), Span(1, 2000, std::nullopt)};
  TrackAssigner assigner(spans);
  EXPECT_EQ(assigner.SpanAt(0), 0u);
  EXPECT_EQ(assigner.StartSpan(0), 0u);
  EXPECT_EQ(Sort(spans, {{0, 3}}), std::vector<std::string>{"0:1 1:2"});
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

// "FILE ... BINARY" and a TRACK nn AUDIO with its INDEX 01 at each sector given.
cue::CueSheet AudioSheet(const std::vector<int>& sectors) {
  std::string text = "FILE \"a.bin\" BINARY\n";
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const int s = sectors[i];
    const std::string msf = std::to_string(100 + s / 75 / 60).substr(1) + ":" +
                            std::to_string(100 + s / 75 % 60).substr(1) + ":" +
                            std::to_string(100 + s % 75).substr(1);
    text += "  TRACK 0" + std::to_string(i + 1) + " AUDIO\n    INDEX 01 " + msf + "\n";
  }
  return Parse(text);
}

// Music between two streams, after a pause and before one, is a track without DTS: a note of
// that track, never damage of the image, even where it starts before its index (a rip that
// reads late); damage inside a stream still is.
TEST(TrackSurvey, TakesATrackWithoutDtsForANoteNotForDamage) {
  // 4 frames, 70000 zeros (a pause, past the 64 KiB that tell one), 30000 bytes of noise at
  // 77168, 70000 zeros, 6 frames at 177168; track 3 at sector 75 (176400).
  for (const bool damaged : {false, true}) {
    for (const int second : {32, 35}) {  // the noise 1904 bytes after track 2's index, 5152 before
      SCOPED_TRACE(std::to_string(second) + (damaged ? ", damaged" : ""));
      Bytes stream = MakeStream({}, 6, 2);
      if (damaged) std::fill_n(stream.begin() + 3 * 1792, 4, 0);  // the sync of its frame 3
      const Bytes input = Cat(
          {MakeStream({}, 4, 1), Bytes(70000, 0), RandomBytes(30000, 7), Bytes(70000, 0), stream});
      const cue::CueSheet sheet = AudioSheet({0, second, 75});
      TrackSurvey survey(sheet, 0);
      ScanImage(input, survey);
      EXPECT_EQ(survey.Facts().brokenStretches, damaged ? 2u : 1u);  // the scanner's own count
      FileReport report;
      report.readable = true;
      report.wave = true;
      report.rawImage = true;
      report.format = WaveFormat::Pcm(2, 44100, 16);
      report.form = dts::Form::k16be;
      report.facts = survey.Facts();
      PutTracks(report, survey.Tracks(input.size()));
      ASSERT_EQ(report.tracks.size(), 3u);
      EXPECT_EQ(report.tracks[1].programme.frames, 0u);
      EXPECT_FALSE(report.tracks[1].silent);
      EXPECT_FALSE(report.tracks[1].broken);
      EXPECT_EQ(report.tracks[2].broken, damaged);
      EXPECT_EQ(report.facts.brokenStretches, damaged ? 1u : 0u);
      if (damaged) {
        EXPECT_EQ(report.facts.firstBroken, 177168u + 3 * 1792);  // the zeroed sync
      }
      FindProblems(report);
      EXPECT_EQ(std::find(report.problems.begin(), report.problems.end(), Problem::kBrokenFrames) !=
                    report.problems.end(),
                damaged);
      EXPECT_NE(TrackLines(report).find("; no DTS stream: plain audio, or other data; no file\n"),
                std::string::npos)
          << TrackLines(report);
    }
  }
}

// Frames that libFLAC could not decode, and put silence for, are damage of the track they lie
// in, which the image's report keeps: no pause, and no track without a stream.
TEST(TrackSurvey, GivesWhatASilencedRangeTookToItsTrack) {
  // 12 frames; the silence of frames 8 and 9; track 2 from sector 3 (7056).
  Bytes input = MakeStream({}, 12, 1);
  std::fill(input.begin() + 8 * 1792, input.begin() + 10 * 1792, 0);
  const std::vector<FlacReader::ByteRange> silenced = {{8 * 1792, 10 * 1792}};
  const cue::CueSheet sheet = AudioSheet({0, 3});
  TrackSurvey survey(sheet, 0);
  survey.WatchSilenced(&silenced);
  ScanImage(input, survey);
  EXPECT_EQ(survey.Facts().brokenStretches, 1u);
  EXPECT_EQ(survey.Facts().pauses, 0u);
  FileReport report;
  report.facts = survey.Facts();
  PutTracks(report, survey.Tracks(input.size()));
  ASSERT_EQ(report.tracks.size(), 2u);
  EXPECT_FALSE(report.tracks[0].broken);
  EXPECT_TRUE(report.tracks[1].broken);
  EXPECT_EQ(report.tracks[1].programme.frames, 6u);  // 4 before the silence, 2 after
  EXPECT_EQ(report.facts.brokenStretches, 1u);
  EXPECT_EQ(report.facts.brokenBytes, survey.Facts().brokenBytes);
  EXPECT_EQ(report.facts.firstBroken, 8u * 1792);
}

// An image of a sheet whose tracks hold no stream (a data track in a file of its own) beside
// one that does: no problem of its own. Without a stream anywhere, the sheet has none.
TEST(TrackSurvey, TakesAnImageWithoutDtsBesideOneWithItForNoProblem) {
  const auto image = [](bool stream) {
    FileReport r;
    r.readable = true;
    r.wave = true;
    r.format = WaveFormat::Pcm(2, 44100, 16);
    SheetTrack t;
    t.number = stream ? 1 : 2;
    t.type = stream ? "AUDIO" : "MODE1/2352";
    t.length = 300 * 2352;
    if (stream) {
      r.form = dts::Form::k14le;
      t.programme.header.sampleRate = 44100;
      t.programme.frames = 431;
      t.programme.samples = 431 * 512;
      r.facts.frames = t.programme.frames;
      r.facts.first = t.programme.header;
      r.facts.samples = t.programme.samples;
    }
    PutTracks(r, {t});
    FindProblems(r);
    return r;
  };
  std::vector<FileReport> both = {image(true), image(false)};
  EXPECT_EQ(both[1].problems, std::vector<Problem>{Problem::kNoStream});
  FindSheetProblems(both);
  EXPECT_TRUE(both[0].problems.empty());
  EXPECT_TRUE(both[1].problems.empty());
  std::vector<FileReport> none = {image(false)};
  FindSheetProblems(none);
  EXPECT_EQ(none[0].problems, std::vector<Problem>{Problem::kNoStream});
}

// A stream in track 1's pregap is track 0, before track 1, with its own frames; the stream that
// starts before track 1's index, in a rip that reads late, is track 1's.
TEST(TrackSurvey, GivesAHiddenTrackBeforeTrack1ItsOwnFrames) {
  // 3 frames of 6 channels, 70000 zeros, 5 stereo frames at 75376: 2240 bytes before track 1's
  // INDEX 01 (sector 33, 77616).
  FrameFields surround;
  surround.amode = 9;
  const Bytes input = Cat({MakeStream(surround, 3, 1), Bytes(70000, 0), MakeStream({}, 5, 2)});
  const cue::CueSheet sheet = Parse(
      "TITLE \"Album\"\nFILE \"a.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 00 00:00:00\n    INDEX 01 00:00:33\n");
  TrackSurvey survey(sheet, 0);
  ScanImage(input, survey);
  FileReport report;
  report.readable = true;
  report.wave = true;
  report.tracks = survey.Tracks(input.size());
  ASSERT_EQ(report.tracks.size(), 2u);
  const SheetTrack& hidden = report.tracks[0];
  EXPECT_TRUE(hidden.Hidden());
  EXPECT_EQ(hidden.title, "");
  EXPECT_EQ(hidden.start, 0u);
  EXPECT_EQ(hidden.length, 33u * 2352);
  EXPECT_EQ(hidden.programme.frames, 3u);
  EXPECT_EQ(hidden.programme.header.channelArrangement, 9);
  const SheetTrack& one = report.tracks[1];
  EXPECT_EQ(one.number, 1);
  EXPECT_EQ(one.programme.frames, 5u);
  EXPECT_EQ(one.programme.offset, 75376u);
  EXPECT_EQ(one.programme.header.channelArrangement, 2);
  EXPECT_TRUE(TrackProblems(hidden).empty());  // a pregap has no shortest length
  const std::string text = TrackLines(report);
  for (const char* line :
       {"  tracks                1 track of the cue sheet, and a hidden one before track 1\n",
        "    0                   at 0:00.000 (00:00:00), 0:00.440 (00:00:33) long: 3 frames "
        "(0:00.035), 44100 Hz, channels 5, 1792 bytes a frame; hidden before track 1, in its "
        "pregap\n",
        "; its stream starts 560 samples before its index\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
}

// The read offset of a rip shows where two or more tracks, and more than half of those that
// start a stream after silence or another stream, start as far off their indexes.
TEST(ReadOffsetSamples, IsWhatEveryStartAfterSilenceAgreesOn) {
  // Each track: the bytes its stream starts after its index (sector 100 on), and whether its
  // start follows silence or another stream.
  struct Start {
    std::int64_t after;
    bool shows;
  };
  const struct Case {
    std::vector<Start> starts;
    std::optional<std::int64_t> late;
  } cases[] = {
      {{{-1200, true}, {-1200, true}, {-1200, true}}, 300},
      {{{848, false}, {-1200, true}, {-1200, true}}, 300},  // a first frame cut short
      {{{2668, true}, {2668, true}}, -667},
      {{{176400 - 1200, true}, {-1200, true}, {-1200, true}}, 300},  // a silent start
      {{{-1200, true}, {-1200, true}, {0, true}, {0, true}}, std::nullopt},
      {{{-1200, true}, {-1200, false}}, std::nullopt},  // one start shows it: no telling
      {{{0, true}, {0, true}}, std::nullopt},           // none
      {{{-1202, true}, {-1202, true}}, std::nullopt},   // inside a sample: no drive's doing
  };
  for (const Case& c : cases) {
    std::vector<SheetTrack> tracks;
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      SheetTrack& t = tracks.emplace_back();
      t.number = static_cast<int>(i + 1);
      t.start = (100 + 500 * i) * 2352;
      t.programme.frames = 10;
      t.programme.offset =
          static_cast<std::uint64_t>(static_cast<std::int64_t>(t.start) + c.starts[i].after);
      t.startsStream = c.starts[i].shows;
    }
    EXPECT_EQ(ReadOffsetSamples(tracks), c.late) << c.starts.size() << " " << c.starts[0].after;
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

// Lines of dtscd's text report that the whole-program tests only look for in part: the verdict of
// a file that could not be read, and the figures the advice on a rate off the CD's carries.
#include <gtest/gtest.h>

#include <string>

#include "problem_rules.h"
#include "problems.h"
#include "report.h"
#include "track_report.h"

namespace {

TEST(DtscdAdvice, AFileThatCannotBeReadIsNotChecked) {
  FileReport r;
  r.path = "gone.dts";
  r.readError = "cannot open it";
  FindProblems(r);
  EXPECT_EQ(ReportText(r),
            "gone.dts: cannot be read\n"
            "  verdict: not checked:\n"
            "  - unreadable: the file cannot be read (cannot open it): check its name and "
            "permissions, or rip or copy it again.\n");
}

// A sheet that was read but is refused for one of its lines is not said to be unreadable.
TEST(DtscdAdvice, ARefusedSheetNamesItsLine) {
  FileReport r;
  r.path = "album.cue";
  r.sheet = "album.cue";
  r.readError = "line 7: INDEX before any TRACK";
  FindProblems(r);
  EXPECT_EQ(ReportText(r),
            "album.cue: cue sheet refused\n"
            "  verdict: not checked:\n"
            "  - unreadable: the cue sheet cannot be used (line 7: INDEX before any TRACK): "
            "mend the sheet at that line (for a missing image, put it beside the sheet).\n");
}

// 512-sample frames of 2048 bytes: 1411.2 kbit/s, where a CD carries 1792 bytes a frame.
TEST(DtscdAdvice, ARateOffTheCdsGivesBothFrameSizes) {
  FileReport r;
  r.readable = true;
  r.form = dts::Form::k16be;
  r.facts.frames = 10;
  r.facts.first.blocks = 16;
  r.facts.first.frameBytes = 2048;
  r.facts.first.sampleRate = 44100;
  r.facts.samples = 10 * 512;
  r.facts.streamBytes = 10 * 2048;
  EXPECT_EQ(ProblemAdvice(Problem::kCdRate, r),
            "frames of 512 samples take 2048 bytes (1411.2 kbit/s), where the CD's 14-bit "
            "carriage moves 1792 (1234.8 kbit/s): burned, a receiver loses most frames; encode "
            "the source again at 1234.8 kbit/s (ffmpeg: -ar 44100 -b:a 1234800).");
}

// A capture's stream carried the wrong way is taken out and wrapped again, unless its rate is
// one that no wrapping makes play.
TEST(DtscdAdvice, ACaptureIsWrappedAgainOnlyWhenItsStreamCanPlay) {
  FileReport r;
  r.readable = true;
  r.wave = true;
  r.path = "cap.wav";
  r.form = dts::Form::k16le;
  r.facts.frames = 10;
  r.problems = {Problem::kWaveCarriage};
  EXPECT_EQ(ProblemAdvice(Problem::kWaveCarriage, r),
            "the samples carry the stream in the 16le form, not 14le: it will not play from a "
            "CD; 'dtscd extract cap.wav' takes the stream out, and wavwrap wraps it again the "
            "right way.");
  r.problems = {Problem::kSampleRate, Problem::kCdRate, Problem::kWaveCarriage};
  EXPECT_EQ(ProblemAdvice(Problem::kWaveCarriage, r),
            "the samples carry the stream in the 16le form, not 14le: it will not play from a "
            "CD; 'dtscd extract cap.wav' takes the stream out, but it must be encoded again (see "
            "above) before wavwrap can make a file of it that plays.");
}

// Of several programmes, the advice names the one that plays too short, not the whole file.
TEST(DtscdAdvice, AShortProgrammeIsNamed) {
  FileReport r;
  r.readable = true;
  r.form = dts::Form::k16be;
  Programme p;
  p.header.sampleRate = 44100;
  p.samples = 441000;  // 10 s
  r.facts.programmes = {p, p};
  r.facts.programmes[1].samples = 44100;  // 1 s
  r.facts.programmeCount = 2;
  r.facts.first = p.header;
  r.facts.frames = 1;
  r.facts.samples = 485100;
  EXPECT_EQ(ProblemAdvice(Problem::kShort, r),
            "programme number 2 plays 1.000 s, under the 4 seconds of the shortest track a CD may "
            "hold: a burning program refuses it; join it to the next track.");
  r.facts.programmes.resize(1);
  r.facts.programmes[0].samples = 44100;
  r.facts.samples = 44100;
  EXPECT_EQ(ProblemAdvice(Problem::kShort, r).substr(0, 17), "it plays 1.000 s,");
}

// A raw image whose samples show the CD's carriage swapped is in the other byte order than its
// sheet says: the sheet is what to mend (toc2cue writes BINARY over big-endian samples).
TEST(DtscdAdvice, ARawImageInTheOtherByteOrderAsksTheSheetForIt) {
  FileReport r;
  r.readable = true;
  r.wave = true;
  r.rawImage = true;
  r.path = "album.bin";
  r.sheet = "album.cue";
  r.form = dts::Form::k14be;
  r.facts.frames = 10;
  EXPECT_EQ(ProblemAdvice(Problem::kWaveCarriage, r),
            "the samples are big-endian, where the sheet says BINARY (little-endian) (toc2cue "
            "writes BINARY over cdrdao's big-endian images): they are read right, but burned as "
            "the sheet says they will not play from a CD; make the sheet's FILE line say "
            "MOTOROLA, and each track plays as it is.");
  r.rawBigEndian = true;
  EXPECT_TRUE(ProblemAdvice(Problem::kWaveCarriage, r)
                  .starts_with("the samples are little-endian, where the sheet says MOTOROLA "
                               "(big-endian)"));
  // 16-bit words in the samples are no byte order of the sheet's: they are wrapped again.
  r.form = dts::Form::k16be;
  EXPECT_TRUE(ProblemAdvice(Problem::kWaveCarriage, r).starts_with("the samples carry the stream"));
}

// The report's line of the sheet says which sheet was read, and how its image was found.
TEST(DtscdAdvice, TheSheetLineSaysWhichSheetWasReadAndHowTheImageWasFound) {
  FileReport image;
  image.path = "Caf\xE9.wav";
  image.sheet = "d/album.cue";
  image.sheetLine = 3;
  image.sheetName = "Café.wav";
  struct Case {
    SheetName found;
    OwnSheet own;
    std::string line;
  };
  const Case cases[] = {
      {SheetName::kAsWritten, OwnSheet::kNone, "d/album.cue, line 3: FILE \"Café.wav\""},
      {SheetName::kCodePage, OwnSheet::kNone,
       "d/album.cue, line 3: FILE \"Café.wav\", found under the bytes the sheet holds for it in "
       "its code page (Windows-1252)"},
      {SheetName::kStandIn, OwnSheet::kNone,
       "d/album.cue, line 3: FILE \"Café.wav\", not there: this file read in its place"},
      {SheetName::kAsWritten, OwnSheet::kFlacBlock,
       "d/album.cue, line 3: FILE \"Café.wav\"; its CUESHEET block not read: the sheet beside "
       "it wins"},
  };
  for (const Case& c : cases) {
    image.sheetNameFound = c.found;
    image.ownSheet = c.own;
    EXPECT_EQ(SheetLine(image), c.line);
  }
  FileReport own;
  own.path = "disc.flac";
  EXPECT_EQ(SheetLine(own), "");
  own.ownSheet = OwnSheet::kFlacTag;
  EXPECT_EQ(SheetLine(own), "its CUESHEET tag");
  own.ownSheet = OwnSheet::kFlacBlock;
  own.ownSheetError = "its CUESHEET tag cannot be read: line 2: INDEX before any TRACK";
  EXPECT_EQ(SheetLine(own),
            "its CUESHEET block (its CUESHEET tag cannot be read: line 2: INDEX before any "
            "TRACK)");
  own.ownSheet = OwnSheet::kNone;
  EXPECT_EQ(SheetLine(own),
            "its CUESHEET tag cannot be read: line 2: INDEX before any TRACK: read without a "
            "sheet");
}

}  // namespace

// A sheet's file as dtscd reads it, without files: what starts as a sheet, what is refused and
// why, where each image is found (and how), one image named by several FILE lines, and the sheet
// that a FLAC or WavPack image holds of itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "own_sheet.h"
#include "path_names.h"
#include "sheet_input.h"

namespace {

using namespace std::string_literals;

// Reads `bytes` as the sheet at `path`, among the files `there`.
bool Read(const std::string& bytes, const std::string& path, const std::set<std::string>& there,
          SheetInput& input, std::string& error) {
  return ReadSheetBytes(
      bytes, path, [&there](const std::string& name) { return there.contains(name); }, input,
      error);
}

TEST(SheetInput, AFileStartsAsASheetByItsFirstCommandWhateverFollows) {
  struct Case {
    std::string head;
    std::string path;
    bool sheet;
  };
  const Case cases[] = {
      {"FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n", "a.cue", true},
      // A byte 0 after the first command does not make a sheet a stream: the sheet is refused.
      {"REM x\n\0\0\0"s, "a.cue", true},
      {"\xFF\xFE"
       "F\0I\0L\0E\0 \0\"\0a\0\"\0\n\0"s,
       "a.cue", true},                               // UTF-16
      {"T\xEDtulo\nFILE"s, "a.cue", false},          // no command of a sheet
      {"\x7F\xFE\x80\x01\xFC\x3C", "a.cue", false},  // a stream misnamed
      {"RIFF\x24\0\0\0WAVE"s, "a.cue", false},
      {"// made by cdrdao\nCD_DA\nTRACK AUDIO\n", "a.toc", true},
      {"TRACK AUDIO\nFILE \"a.bin\" 0\n\0"s, "a.TOC", true},
      {"CD_DA\n", "a.cue", false},  // a .toc's words in a file named .cue
      {"FILE \"a.wav\" WAVE\n", "a.toc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsAsSheet(c.head, c.path), c.sheet) << c.head;
  EXPECT_TRUE(HasSheetSuffix("dir/a.CUE"));
  EXPECT_TRUE(HasSheetSuffix("a.toc"));
  EXPECT_FALSE(HasSheetSuffix("a.toc.wav"));
}

// Each reason a sheet's file cannot be used, said with its line where it has one.
TEST(SheetInput, ASheetThatCannotBeUsedSaysWhy) {
  const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  struct Case {
    std::string bytes;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"FILE \"a.bin\" BINARY\n" + track + "\0\0\0"s, "a.cue",
       "line 4: a byte 0, which no sheet's text holds"},
      {"FILE \"a.bin\" BINARY\r\n\r\nREM \0"s, "a.cue",
       "line 3: a byte 0, which no sheet's text holds"},
      {"REM " + std::string(kMaxSheetBytes, 'x') + "\n", "a.cue",
       "it holds more than 1 MiB, which no sheet does"},
      {"FILE \"\" BINARY\n" + track, "a.cue",
       "line 1: FILE \"\" names no file: the image's name belongs between the quotes"},
      {"FILE \"gone.bin\" BINARY\n" + track, "d/a.cue",
       "line 1: FILE \"gone.bin\" not found: no d/gone.bin, nor the same name with .flac or "
       ".wav; nothing read"},
      {"CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\0"s, "a.toc",
       "line 3: a byte 0, which no sheet's text holds"},
      {"CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 00:10:00\nSTART 00:20:00\n", "a.toc",
       "line 4: START or INDEX outside what the track's files hold"},
      {"CD_DA\nTRACK AUDIO\n\nFILE \"gone.bin\" 0\n", "a.toc",
       "line 4: FILE \"gone.bin\" not found: no gone.bin, nor the same name with .flac or .wav; "
       "nothing read"},
  };
  for (const Case& c : cases) {
    SheetInput input;
    std::string error;
    EXPECT_FALSE(Read(c.bytes, c.path, {"a.bin", "d/a.bin"}, input, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// The image is looked for under the name the sheet gives first, in every spelling of it, then
// under the names an image re-encoded takes; and it is said how it was found.
TEST(SheetInput, FindsAnImageUnderItsOwnNameBeforeAnyStandInAndSaysHow) {
  const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  // A sheet in Windows-1252 (EAC's), its image "Café.wav" (e9 in that code page).
  const std::string latin = "FILE \"Caf\xE9.wav\" WAVE\n" + track;
  struct Case {
    std::string bytes;
    std::set<std::string> there;
    std::string path;
    SheetName found;
  };
  const Case cases[] = {
      // A Windows rip copied to Linux: the name is UTF-8 on disk.
      {latin, {"d/Café.wav", "d/Café.flac"}, "d/Café.wav", SheetName::kAsWritten},
      // The sheet and its image copied as bytes: the sheet's own bytes name the image.
      {latin, {"d/Caf\xE9.wav", "d/Café.flac"}, "d/Caf\xE9.wav", SheetName::kCodePage},
      {latin, {"d/Café.flac", "d/Caf\xE9.FLAC"}, "d/Café.flac", SheetName::kStandIn},
      {"FILE \"CD1\\a.wav\" WAVE\n" + track,
       {"d/CD1/a.wav", "d/CD1\\a.flac"},
       "d/CD1/a.wav",
       SheetName::kAsWritten},
  };
  for (const Case& c : cases) {
    SheetInput input;
    std::string error;
    ASSERT_TRUE(Read(c.bytes, "d/a.cue", c.there, input, error)) << error;
    ASSERT_EQ(input.images.size(), 1U);
    EXPECT_EQ(input.images[0].path, c.path);
    EXPECT_EQ(input.images[0].found, c.found) << c.path;
    EXPECT_EQ(ImageAs(input, input.images[0]).sheetNameFound, c.found) << c.path;
  }
}

// Only this system's separators end the sheet's folder: on POSIX 'AC\DC.cue' is a file in the
// current directory, and its image is looked for there, never in AC/.
TEST(SheetInput, TheSheetsFolderEndsAtThisSystemsSeparator) {
  SheetInput input;
  std::string error;
  const std::string sheet = "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  ASSERT_TRUE(Read(sheet, "AC\\DC.cue", {"a.wav", "AC/a.wav", "AC\\a.wav"}, input, error)) << error;
  EXPECT_EQ(input.images[0].path, kFolderSeparators.size() > 1 ? "AC\\a.wav" : "a.wav");
}

// FILE lines that name one image make one image, scanned once, where its tracks follow each
// other in it; where they do not, or the byte order differs, each is read as the sheet says.
TEST(SheetInput, FileLinesThatNameOneImageMakeOneImageWhereTheTracksFollowEachOther) {
  const auto track = [](int n, const char* at) {
    return "  TRACK 0" + std::to_string(n) + " AUDIO\n    INDEX 01 " + at + "\n";
  };
  struct Case {
    std::string what;
    std::string sheet;
    std::vector<std::size_t> files;  // of the images
    std::vector<int> lines;
  };
  const Case cases[] = {
      // (the WAVE image encoded to FLAC, found in its place, is the same one)
      {"one image named before each track",
       "FILE \"a.wav\" WAVE\n" + track(1, "00:00:00") + "FILE \"a.wav\" WAVE\n" +
           track(2, "00:10:00") + "FILE \"a.flac\" WAVE\n" + track(3, "00:20:00"),
       {0},
       {1}},
      {"each track from the image's start",
       "FILE \"a.bin\" BINARY\n" + track(1, "00:00:00") + "FILE \"a.bin\" BINARY\n" +
           track(2, "00:00:00"),
       {0, 1},
       {1, 4}},
      {"the two byte orders",
       "FILE \"a.bin\" BINARY\n" + track(1, "00:00:00") + "FILE \"a.bin\" MOTOROLA\n" +
           track(2, "00:10:00"),
       {0, 1},
       {1, 4}},
      {"another image between",
       "FILE \"a.bin\" BINARY\n" + track(1, "00:00:00") + "FILE \"b.bin\" BINARY\n" +
           track(2, "00:00:00") + "FILE \"a.bin\" BINARY\n" + track(3, "00:10:00"),
       {0, 1},
       {1, 4}},
  };
  for (const Case& c : cases) {
    SheetInput input;
    std::string error;
    ASSERT_TRUE(Read(c.sheet, "a.cue", {"a.bin", "b.bin", "a.flac"}, input, error))
        << c.what << error;
    std::vector<std::size_t> files;
    std::vector<int> lines;
    for (const SheetImage& image : input.images) {
      files.push_back(image.file);
      lines.push_back(image.line);
    }
    EXPECT_EQ(files, c.files) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
    // Every track lies in one of the images, at the time the sheet gives it.
    for (const cue::Track& t : input.sheet.tracks) {
      EXPECT_NE(std::find(files.begin(), files.end(), t.file), files.end()) << c.what;
    }
  }
}

// A FLAC file's own sheet: its CUESHEET tag where that is a sheet of one file (it alone names
// the tracks), else its CUESHEET block; why a tag was passed over is kept.
TEST(OwnSheet, TheTagWhereItCanBeUsedElseTheBlock) {
  cue::CueSheet block;
  block.files = {{"", "FLAC"}};
  block.tracks.resize(2);
  for (int i = 0; i < 2; ++i) {
    block.tracks[i].number = i + 1;
    block.tracks[i].type = "AUDIO";
    block.tracks[i].indexes = {{1, 0, static_cast<std::uint32_t>(75 * i)}};
  }
  const std::string tag =
      "TITLE \"Disc\"\nFILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
      "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Caf\xE9\"\n    INDEX 01 00:01:00\n";
  const std::string twoFiles =
      "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "FILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  struct Case {
    std::string tag;
    std::string refused;
    OwnSheet from;
    bool withBlock;
  };
  const Case cases[] = {
      {"", "", OwnSheet::kFlacBlock, true},
      {tag, "", OwnSheet::kFlacTag, false},
      {tag, "", OwnSheet::kFlacTag, true},
      {"FILE \"a.wav\" WAVE\n  INDEX 01 00:00:00\n",
       "its CUESHEET tag cannot be read: line 2: INDEX before any TRACK", OwnSheet::kFlacBlock,
       true},
      {twoFiles,
       "its CUESHEET tag cannot be read: its tracks lie in 2 files, not in this one alone",
       OwnSheet::kNone, false},
      // A FILE line of no track before the one of them all: the sheet of that one alone.
      {"FILE \"notes.bin\" MOTOROLA\n" + tag.substr(tag.find("FILE")), "", OwnSheet::kFlacTag,
       false},
      {"", "", OwnSheet::kNone, false},
  };
  for (const Case& c : cases) {
    std::string refused = "left from before";
    const std::optional<cue::CueSheet> given =
        c.withBlock ? std::optional<cue::CueSheet>(block) : std::nullopt;
    const auto own = OwnSheetOf(given, c.tag, OwnSheet::kFlacTag, refused);
    EXPECT_EQ(own ? own->from : OwnSheet::kNone, c.from) << c.tag;
    EXPECT_EQ(refused, c.refused);
    if (!own) continue;
    ASSERT_EQ(own->sheet.files.size(), 1U);
    EXPECT_NE(own->sheet.files[0].type, "MOTOROLA");
    for (const cue::Track& t : own->sheet.tracks) EXPECT_EQ(t.file, 0U);
  }
  // The tag's text is read as a sheet beside the file is: a title in a code page comes out in
  // UTF-8, and a tag of several files' tracks laid in the one file is refused above.
  std::string refused;
  const auto own = OwnSheetOf(std::nullopt, tag, OwnSheet::kWavpackTag, refused);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->from, OwnSheet::kWavpackTag);
  EXPECT_EQ(own->sheet.tracks[1].title, "Café");
  EXPECT_EQ(own->sheet.tracks[1].Start().Byte(), 75 * cue::kBytesPerFrame);
}

}  // namespace

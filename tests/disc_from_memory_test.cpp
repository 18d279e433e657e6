// The disc library from memory alone, as a page or another program uses it: an album's bytes in
// (a cue sheet, its two images and a loose stream, never written to a file for the library),
// its reports and JSON document out; and they are what `dtscd check` prints for the same bytes
// in files. The reports' own correctness is tested elsewhere; this shows that the two ways in
// agree.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "album.h"
#include "album_line.h"
#include "dts_frames.h"
#include "examine.h"
#include "json_writer.h"
#include "memory_source.h"
#include "report.h"
#include "run_program.h"
#include "sheet_input.h"
#include "sheet_text.h"
#include "survey.h"
#include "test_files.h"
#include "track_survey.h"

namespace {

// What check prints of the inputs, made by the library from `files` (name to bytes).
struct Printed {
  std::string text;
  std::string json;
};

Printed CheckFromMemory(std::map<std::string, Bytes>& files) {
  Printed out;
  JsonWriter json;
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  Album album;
  std::size_t reports = 0;
  const auto take = [&](const FileReport& report) {
    WriteReportJson(json, report);
    if (++reports > 1) out.text += "\n";
    out.text += ReportText(report);
    if (report.CdReady()) {
      std::vector<std::uint64_t> tracks;
      for (const Programme& p : report.facts.programmes) tracks.push_back(p.samples);
      album.AddTracks(tracks);
    } else {
      album.AddOther();
    }
  };
  Examiner examiner;

  // The sheet, read from its text; its images found among the bytes at hand.
  const Bytes& sheetBytes = files.at("album.cue");
  SheetInput sheet;
  std::string error;
  const bool read = ReadSheet(
      cue::DecodeSheetText(std::string(sheetBytes.begin(), sheetBytes.end())).text, "album.cue",
      [&files](const std::string& name) { return files.contains(name); }, sheet, error);
  EXPECT_TRUE(read) << error;
  for (const SheetImage& image : sheet.images) {
    MemorySource source(files.at(image.path));
    TrackSurvey survey(sheet.sheet, image.file);
    if (examiner.Open(source, image.path, ImageAs(sheet, image))) examiner.Scan(survey, false);
    take(examiner.Report());
  }

  MemorySource stream(files.at("loose.dts"));
  Survey survey;
  if (examiner.Open(stream, "loose.dts")) examiner.Scan(survey, false);
  take(examiner.Report());

  json.EndArray();
  json.Key("album");
  WriteAlbumJson(json, album);
  json.EndObject();
  out.json = json.Text();
  out.text += "\n";
  out.text += AlbumLine(album);
  return out;
}

TEST(DiscFromMemory, GivesTheReportsThatDtscdCheckPrintsOfTheSameBytes) {
  // Two programmes with a pause between them in a WAVE image, off its index by a drive's offset;
  // a BINARY image of one track; a loose 16le stream with a byte before it.
  const Bytes one = MakeStream({}, 260, 1);
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  const Bytes two = MakeStream(surround, 300, 2);
  const Bytes pause(2 * 44100 * 4, 0);
  const Bytes offset(588 * 4 * 2 + 40, 0);
  std::map<std::string, Bytes> files = {
      {"album.cue", Ascii("REM a sheet\r\n"
                          "FILE \"a.wav\" WAVE\r\n"
                          "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
                          "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 00 00:06:00\r\n"
                          "    INDEX 01 00:08:00\r\n"
                          "FILE \"b.bin\" BINARY\r\n"
                          "  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n")},
      {"a.wav", CdWaveFile(Cat({offset, InForm(Cat({one, pause, two}), TestForm::k14le)}))},
      {"b.bin", InForm(MakeStream({}, 400, 3), TestForm::k14le)},
      {"loose.dts", Cat({Bytes{0x55}, InForm(MakeStream({}, 50, 4), TestForm::k16le)})},
  };

  ScratchDir dir;
  for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
  const std::string dtscd = ProgramPath("DTSCD", DTSCD_PATH);
  ProgramOptions here;
  here.workingDirectory = dir.path().string();
  const ProgramResult json = RunProgram(dtscd, {"check", "--json", "album.cue", "loose.dts"}, here);
  const ProgramResult text = RunProgram(dtscd, {"check", "album.cue", "loose.dts"}, here);

  const Printed fromMemory = CheckFromMemory(files);
  EXPECT_EQ(fromMemory.json, json.output);
  EXPECT_EQ(fromMemory.text, text.output);
  // Not a trivial agreement: a sheet's tracks over two images, and the album line.
  EXPECT_NE(fromMemory.text.find("  tracks                2 tracks of the cue sheet\n"),
            std::string::npos)
      << fromMemory.text;
  EXPECT_NE(fromMemory.text.find("total: 1 of 3 files CD-ready: 1 track takes"), std::string::npos)
      << fromMemory.text;
}

}  // namespace

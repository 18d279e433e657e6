// A FLAC file's own sheet: the CUESHEET block and the CUESHEET tag, written here by libFLAC's
// encoder into a file of a few seconds of silence, read back by the FLAC reader with the
// metadata.
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file.h"
#include "flac_in_memory.h"
#include "flac_reader.h"
#include "test_files.h"

namespace {

constexpr unsigned kSamples = 44100 * 6;  // of each channel: 450 frames of 1/75 s

// A CD's FLAC file (stereo, 16 bits) of silence, with `blocks` of metadata after STREAMINFO.
Bytes EncodeWith(std::vector<FLAC__StreamMetadata*> blocks) {
  FlacInMemory out;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, 2);
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, 44100);
  EXPECT_TRUE(FLAC__stream_encoder_set_metadata(encoder, blocks.data(),
                                                static_cast<unsigned>(blocks.size())));
  EXPECT_EQ(out.Init(encoder), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  const std::vector<FLAC__int32> silence(std::size_t{4096} * 2, 0);
  for (unsigned done = 0; done < kSamples; done += 4096) {
    EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, silence.data(),
                                                         std::min(4096u, kSamples - done)));
  }
  EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
  FLAC__stream_encoder_delete(encoder);
  for (FLAC__StreamMetadata* block : blocks) FLAC__metadata_object_delete(block);
  return out.bytes;
}

struct TrackFields {
  unsigned number;
  FLAC__uint64 offset;                                     // samples
  std::vector<std::pair<unsigned, FLAC__uint64>> indexes;  // number, samples from the track
  const char* isrc = "";
  bool data = false;
  bool preEmphasis = false;
};

FLAC__StreamMetadata* CueSheetBlock(const char* catalog, const std::vector<TrackFields>& tracks) {
  FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  FLAC__StreamMetadata_CueSheet& sheet = block->data.cue_sheet;
  std::strncpy(sheet.media_catalog_number, catalog, sizeof sheet.media_catalog_number - 1);
  sheet.is_cd = 1;
  sheet.lead_in = 88200;
  for (const TrackFields& fields : tracks) {
    const unsigned t = sheet.num_tracks;
    EXPECT_TRUE(FLAC__metadata_object_cuesheet_insert_blank_track(block, t));
    FLAC__StreamMetadata_CueSheet_Track& track = sheet.tracks[t];
    track.number = static_cast<FLAC__byte>(fields.number);
    track.offset = fields.offset;
    std::strncpy(track.isrc, fields.isrc, sizeof track.isrc - 1);
    track.type = fields.data ? 1 : 0;
    track.pre_emphasis = fields.preEmphasis ? 1 : 0;
    for (const auto& [number, offset] : fields.indexes) {
      FLAC__StreamMetadata_CueSheet_Index index;
      index.number = static_cast<FLAC__byte>(number);
      index.offset = offset;
      EXPECT_TRUE(
          FLAC__metadata_object_cuesheet_track_insert_index(block, t, track.num_indices, index));
    }
  }
  return block;
}

FLAC__StreamMetadata* Tags(const std::vector<std::string>& entries) {
  FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  for (const std::string& text : entries) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    entry.length = static_cast<FLAC__uint32>(text.size());
    entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(text.data()));
    EXPECT_TRUE(FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/true));
  }
  return block;
}

class FlacCueSheetTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!FlacReader::Available()) GTEST_SKIP() << "this build reads no FLAC (no libFLAC)";
  }

  // Opens `bytes` as a file and reads its metadata into `reader`.
  void Open(const Bytes& bytes) {
    const std::string path = folder_ / "own.flac";
    WriteFile(path, bytes);
    ASSERT_TRUE(file_.Open(path, File::Mode::kRead));
    ASSERT_TRUE(reader_.Open(file_, {})) << static_cast<int>(reader_.LastError());
  }

  ScratchDir folder_;
  File file_;
  FlacReader reader_;
};

TEST_F(FlacCueSheetTest, GivesTheBlockAsASheetOverTheDecodedBytes) {
  // As `flac --cuesheet=` stores a disc of three tracks: a hidden track in track 1's pregap,
  // a pause before track 2, a data track, and the lead-out at the end.
  Open(EncodeWith({CueSheetBlock(
      "0123456789012", {{1, 0, {{0, 0}, {1, 588 * 75}}, "USABC9700001"},
                        {2, 588 * 200, {{0, 0}, {1, 588 * 150}, {2, 588 * 160}}, "", false, true},
                        {3, 588 * 400, {{1, 0}}, "", true},
                        {170, kSamples, {}}})}));
  const auto& sheet = reader_.CueSheetBlock();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->catalog, "0123456789012");
  ASSERT_EQ(sheet->files.size(), 1u);
  EXPECT_EQ(sheet->files[0], (cue::File{"", "FLAC"}));
  ASSERT_EQ(sheet->tracks.size(), 3u);
  const auto at = [](int number, std::uint32_t frame) {
    return cue::Index(number, 0, frame, std::uint64_t{frame} * 2352);
  };
  EXPECT_EQ(sheet->tracks[0].indexes, (std::vector<cue::Index>{at(0, 0), at(1, 75)}));
  EXPECT_EQ(sheet->tracks[0].isrc, "USABC9700001");
  EXPECT_EQ(sheet->tracks[0].type, "AUDIO");
  EXPECT_EQ(sheet->tracks[1].indexes,
            (std::vector<cue::Index>{at(0, 200), at(1, 350), at(2, 360)}));
  EXPECT_EQ(sheet->tracks[1].flags, std::vector<std::string>{"PRE"});
  EXPECT_EQ(sheet->tracks[2].indexes, std::vector<cue::Index>{at(1, 400)});
  EXPECT_EQ(sheet->tracks[2].type, "MODE1/2352");
  EXPECT_EQ(cue::HiddenTrackStart(*sheet), at(0, 0));
  EXPECT_TRUE(reader_.CueSheetTag().empty());
}

TEST_F(FlacCueSheetTest, GivesTheFirstCueSheetTagAsItIs) {
  const std::string text =
      "FILE \"disc.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  Open(EncodeWith({Tags({"TITLE=Disc", "cuesheet=" + text, "CUESHEET=second"})}));
  EXPECT_EQ(reader_.CueSheetTag(), text);
  EXPECT_FALSE(reader_.CueSheetBlock());
}

TEST_F(FlacCueSheetTest, GivesNoSheetWhereTheFileHasNone) {
  const struct {
    const char* name;
    std::vector<TrackFields> tracks;
  } cases[] = {
      {"the lead-out alone", {{170, kSamples, {}}}},
      {"a track without INDEX 01", {{1, 0, {{0, 0}}}, {170, kSamples, {}}}},
      {"numbers not rising", {{2, 0, {{1, 0}}}, {1, 588 * 75, {{1, 0}}}, {170, kSamples, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(EncodeWith({CueSheetBlock("", c.tracks)}));
    EXPECT_FALSE(reader_.CueSheetBlock());
    reader_.Close();
    file_.Close();
  }
  Open(EncodeWith({Tags({"TITLE=Disc", "CUESHEETS=not this one", "CUE=nor this"})}));
  EXPECT_FALSE(reader_.CueSheetBlock());
  EXPECT_TRUE(reader_.CueSheetTag().empty());
}

}  // namespace

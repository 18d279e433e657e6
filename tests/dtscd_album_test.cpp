// check's album line against sectors counted by hand: every track rounded up to whole sectors
// of 588 samples (1/75 s), a pause before each, and a 74- or 80-minute disc of 333000 or 360000
// sectors.
#include "album.h"
#include "album_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct AlbumCase {
  const char* name;
  double pause;
  std::vector<std::uint64_t> tracks;  // samples of each CD-ready file
  std::uint64_t others;               // files that are not CD-ready
  std::uint64_t sectors;              // counted by hand
  const char* line;
};

std::vector<std::uint64_t> Tracks(std::size_t count, std::uint64_t samples) {
  return std::vector<std::uint64_t>(count, samples);
}

// 239.5 s is 10 561 950 samples: 17 962.5 sectors, so 17 963 on the disc.
constexpr std::uint64_t kTrack = 10561950;

const AlbumCase kCases[] = {
    {"nothing ready", 2, {}, 3, 0, "total: 0 of 3 files CD-ready: nothing to burn\n"},
    {"ten seconds",
     2,
     {588 * 750},
     0,
     750 + 150,
     "total: 1 of 1 file CD-ready: 1 track takes 0:12.000 with a 2 s pause before each; "
     "73:48.000 left on a 74-minute disc, 79:48.000 left on an 80-minute disc\n"},
    {"one sample past a sector",
     2,
     {588 * 750 + 1},
     1,
     751 + 150,
     "total: 1 of 2 files CD-ready: 1 track takes 0:12.013 with a 2 s pause before each; "
     "73:47.987 left on a 74-minute disc, 79:47.987 left on an 80-minute disc\n"},
    {"twenty tracks", 2, Tracks(20, kTrack), 0, 20 * (17963 + 150),
     "total: 20 of 20 files CD-ready: 20 tracks take 80:30.133 with a 2 s pause before each; "
     "6:30.133 too long for a 74-minute disc, 0:30.133 too long for an 80-minute disc\n"},
    {"twenty tracks without pauses", 0, Tracks(20, kTrack), 0, 20 * 17963,
     "total: 20 of 20 files CD-ready: 20 tracks take 79:50.133 with no pause between them; "
     "5:50.133 too long for a 74-minute disc, 0:09.867 left on an 80-minute disc\n"},
    {"a disc filled to its last sector",
     2,
     {(360000 - 150) * 588},
     0,
     360000,
     "total: 1 of 1 file CD-ready: 1 track takes 80:00.000 with a 2 s pause before each; "
     "6:00.000 too long for a 74-minute disc, 0:00.000 left on an 80-minute disc\n"},
    {"ninety-nine tracks, as many as a disc holds", 1.5, Tracks(99, 4 * 44100), 0, 99 * (300 + 113),
     "total: 99 of 99 files CD-ready: 99 tracks take 9:05.160 with a 1.507 s pause before "
     "each; 64:54.840 left on a 74-minute disc, 70:54.840 left on an 80-minute disc\n"},
    {"a hundred tracks", 1.5, Tracks(100, 4 * 44100), 0, 100 * (300 + 113),
     "total: 100 of 100 files CD-ready: 100 tracks take 9:10.667 with a 1.507 s pause before "
     "each; 64:49.333 left on a 74-minute disc, 70:49.333 left on an 80-minute disc; but a disc "
     "holds at most 99 tracks\n"},
};

TEST(Album, CountsSectorsAsABurningProgramLaysThemOut) {
  for (const AlbumCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Album album(c.pause);
    for (std::uint64_t samples : c.tracks) album.AddTrack(samples);
    for (std::uint64_t i = 0; i < c.others; ++i) album.AddOther();
    EXPECT_EQ(album.Sectors(), c.sectors);
    EXPECT_EQ(AlbumLine(album), c.line);
  }
}

}  // namespace

#include "album_line.h"

#include <cmath>

#include "format.h"

namespace {

std::string SectorTime(std::uint64_t sectors) {
  return PlayingTime(static_cast<double>(sectors) / Album::kSectorsPerSecond);
}

// "73:38.533 left on a 74-minute disc", or "0:30.133 too long for an 80-minute disc".
std::string OnDisc(std::uint64_t used, std::uint64_t disc, const std::string& name) {
  if (used <= disc) return SectorTime(disc - used) + " left on " + name;
  return SectorTime(used - disc) + " too long for " + name;
}

// The pause as a burning program takes it, in whole sectors, to the millisecond: "2", "1.507".
std::string PauseSeconds(std::uint64_t sectors) {
  const auto millis = std::llround(static_cast<double>(sectors) * 1000 / Album::kSectorsPerSecond);
  return ShortestDecimal(static_cast<double>(millis) / 1000);
}

}  // namespace

std::string AlbumLine(const Album& album) {
  std::string line = "total: " + std::to_string(album.ReadyFiles()) + " of " +
                     Count(album.Files(), "file") + " CD-ready";
  if (album.Tracks() == 0) return line + ": nothing to burn\n";
  const std::string pause = album.PauseSectors() == 0 ? "no pause between them"
                                                      : "a " + PauseSeconds(album.PauseSectors()) +
                                                            " s pause before each";
  line += ": " + Count(album.Tracks(), "track") + (album.Tracks() == 1 ? " takes " : " take ") +
          SectorTime(album.Sectors()) + " with " + pause + "; " +
          OnDisc(album.Sectors(), Album::kSectors74, "a 74-minute disc") + ", " +
          OnDisc(album.Sectors(), Album::kSectors80, "an 80-minute disc");
  if (album.Tracks() > Album::kMaxTracks) line += "; but a disc holds at most 99 tracks";
  return line + "\n";
}

void WriteAlbumJson(JsonWriter& json, const Album& album) {
  const auto seconds = [](std::uint64_t sectors) {
    return static_cast<double>(sectors) / Album::kSectorsPerSecond;
  };
  const auto left = [&album, &seconds](std::uint64_t disc) {
    return disc >= album.Sectors() ? seconds(disc - album.Sectors())
                                   : -seconds(album.Sectors() - disc);
  };
  json.BeginObject();
  Member(json, "files", true, album.Files());
  Member(json, "cd_ready_files", true, album.ReadyFiles());
  Member(json, "tracks", true, album.Tracks());
  Member(json, "pause_seconds", true, seconds(album.PauseSectors()));
  Member(json, "seconds", true, seconds(album.Sectors()));
  Member(json, "seconds_left_74", true, left(Album::kSectors74));
  Member(json, "seconds_left_80", true, left(Album::kSectors80));
  json.Key("too_many_tracks");
  json.Bool(album.Tracks() > Album::kMaxTracks);
  json.EndObject();
}

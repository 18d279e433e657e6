#include "album.h"

#include <algorithm>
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

Album::Album(double pauseSeconds)
    : pauseSectors_(static_cast<std::uint64_t>(
          std::llround(std::max(pauseSeconds, 0.0) * kSectorsPerSecond))) {}

void Album::AddTrack(std::uint64_t samples) { AddTracks({samples}); }

void Album::AddTracks(const std::vector<std::uint64_t>& samples) {
  ++files_;
  ++readyFiles_;
  for (const std::uint64_t s : samples) {
    ++tracks_;
    sectors_ += (s + kSamplesPerSector - 1) / kSamplesPerSector;
  }
}

std::string Album::Line() const {
  std::string line =
      "total: " + std::to_string(readyFiles_) + " of " + Count(files_, "file") + " CD-ready";
  if (tracks_ == 0) return line + ": nothing to burn\n";
  const std::string pause = pauseSectors_ == 0
                                ? "no pause between them"
                                : "a " + PauseSeconds(pauseSectors_) + " s pause before each";
  line += ": " + Count(tracks_, "track") + (tracks_ == 1 ? " takes " : " take ") +
          SectorTime(Sectors()) + " with " + pause + "; " +
          OnDisc(Sectors(), kSectors74, "a 74-minute disc") + ", " +
          OnDisc(Sectors(), kSectors80, "an 80-minute disc");
  if (tracks_ > kMaxTracks) line += "; but a disc holds at most 99 tracks";
  return line + "\n";
}

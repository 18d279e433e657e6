#include "album.h"

#include <algorithm>
#include <cmath>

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

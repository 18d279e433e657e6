#include "album.h"

#include <algorithm>
#include <cmath>

Album::Album(double pauseSeconds)
    : pauseSectors_(static_cast<std::uint64_t>(
          std::llround(std::max(pauseSeconds, 0.0) * kSectorsPerSecond))) {}

void Album::AddTrack(std::uint64_t samples) { AddTracks({samples}); }

void Album::AddTracks(const std::vector<std::uint64_t>& samples, std::uint64_t hiddenSamples) {
  ++files_;
  ++readyFiles_;
  const std::uint64_t hidden = (hiddenSamples + kSamplesPerSector - 1) / kSamplesPerSector;
  if (hidden > pauseSectors_) sectors_ += hidden - pauseSectors_;
  for (const std::uint64_t s : samples) {
    ++tracks_;
    sectors_ += (s + kSamplesPerSector - 1) / kSamplesPerSector;
  }
}

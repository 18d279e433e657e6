#include "file_report.h"

#include <algorithm>

double FileReport::SecondsAt(std::uint64_t offset, std::uint64_t samplesBefore) const {
  if (wave.value_or(false)) {
    const std::uint64_t sample = offset / 4;  // a CD sample holds 4 bytes
    return static_cast<double>(sample) / 44100;
  }
  return facts.first.sampleRate > 0 ? static_cast<double>(samplesBefore) / facts.first.sampleRate
                                    : 0;
}

double SheetSeconds(const SheetTrack& track) {
  return static_cast<double>(track.length) / (4.0 * 44100);
}

std::uint64_t FileReport::LostSamples() const {
  if (!wave.value_or(false) || !Found() || facts.bytesBefore == 0 || facts.leadingZero) return 0;
  // A first frame inside a 14-bit word was wrapped after bytes of another file (a tag): what
  // stands before it is those bytes, not the end of a frame.
  if (form && dts::IsFourteenBit(*form) && facts.firstBit != 0) return 0;
  // What a frame takes in the samples: 16/14 of its bytes in a 14-bit carriage.
  const std::uint64_t carried = form && dts::IsFourteenBit(*form)
                                    ? (8ULL * facts.first.frameBytes + 13) / 14 * 2
                                    : facts.first.frameBytes;
  return facts.bytesBefore < carried ? static_cast<std::uint64_t>(facts.first.SamplesPerFrame())
                                     : 0;
}

double FileReport::Seconds() const {
  if (!Found() || facts.first.sampleRate == 0) return 0;
  return static_cast<double>(facts.samples) / facts.first.sampleRate;
}

double FileReport::Kbps() const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(facts.streamBytes) * 8 / seconds / 1000 : 0;
}

std::uint64_t FileReport::UnwrappedJunkBits() const {
  return facts.firstOffset / 2 * 14 + static_cast<std::uint64_t>(facts.firstBit);
}

std::string_view FileReport::FormName() const {
  if (iec61937) return "iec61937";
  return form ? dts::FormName(*form) : "";
}

bool FileReport::CdReadyOnceExtracted() const {
  if (!Found()) return false;
  for (const Problem p : problems) {
    switch (p) {
      case Problem::kStreamForm:
      case Problem::kLeadingBytes:
      case Problem::kWaveCarriage:
      case Problem::kWaveFormat:
      case Problem::kOffset:
      case Problem::kOffGrid:
        break;
      default:
        return false;
    }
  }
  return true;
}

namespace {

// The problems of frames that do not come out whole: damage, a cut, a FLAC file that is not what
// was encoded.
bool IsOfLostFrames(Problem p) {
  return p == Problem::kBrokenFrames || p == Problem::kTruncated || p == Problem::kDamaged;
}

}  // namespace

bool FileReport::LacksFrames() const {
  return std::any_of(problems.begin(), problems.end(), IsOfLostFrames);
}

bool FileReport::OnlyLacksFrames() const {
  return !problems.empty() && std::all_of(problems.begin(), problems.end(), IsOfLostFrames);
}

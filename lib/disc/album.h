// The tally of a check of several files: the CD-ready tracks counted as a burning program lays
// them out on a disc. Only the figures its line needs are kept (AlbumLine() in lib/report says
// them), so a check of any number of files holds no more than this.
#pragma once

#include <cstdint>
#include <vector>

class Album {
 public:
  // A CD sector is 1/75 s: 588 samples of each channel at 44100 Hz.
  static constexpr std::uint64_t kSamplesPerSector = 588;
  static constexpr std::uint64_t kSectorsPerSecond = 75;
  static constexpr std::uint64_t kSectors74 = 74 * 60 * kSectorsPerSecond;
  static constexpr std::uint64_t kSectors80 = 80 * 60 * kSectorsPerSecond;
  // The most tracks a disc's table of contents holds.
  static constexpr std::uint64_t kMaxTracks = 99;

  // `pauseSeconds` (0 or more): the silence a burning program puts before each track, 2 s on
  // most; rounded to whole sectors.
  explicit Album(double pauseSeconds = 2.0);

  // A file that is CD-ready: a track of `samples` samples at 44100 Hz, which takes whole sectors
  // on the disc (the last one padded).
  void AddTrack(std::uint64_t samples);
  // A CD-ready file of several programmes, each a track of `samples[i]` samples; and, before
  // them, a hidden track of `hiddenSamples` (a cue sheet's track 0), which is no track of the
  // disc: it lies in the first track's pregap, lengthening it where it is longer than the pause.
  void AddTracks(const std::vector<std::uint64_t>& samples, std::uint64_t hiddenSamples = 0);
  // A file that is not CD-ready: counted, not laid out.
  void AddOther() { ++files_; }

  // The disc's sectors: the tracks, each rounded up, and a pause before each.
  std::uint64_t Sectors() const { return sectors_ + tracks_ * pauseSectors_; }
  std::uint64_t Tracks() const { return tracks_; }
  std::uint64_t Files() const { return files_; }
  std::uint64_t ReadyFiles() const { return readyFiles_; }
  // The pause before each track, in sectors.
  std::uint64_t PauseSectors() const { return pauseSectors_; }

 private:
  std::uint64_t pauseSectors_;
  std::uint64_t files_ = 0;
  std::uint64_t readyFiles_ = 0;
  std::uint64_t tracks_ = 0;
  std::uint64_t sectors_ = 0;  // of the tracks alone
};

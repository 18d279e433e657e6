#include "cue_tracks.h"

std::vector<TrackSpan> TrackSpans(const cue::CueSheet& sheet, std::size_t file) {
  std::vector<TrackSpan> spans;
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const cue::Track& track = sheet.tracks[i];
    if (track.file != file) continue;
    const std::uint64_t start = track.Start().Byte();
    if (!spans.empty()) spans.back().end = start;
    spans.push_back({i, start, std::nullopt});
  }
  return spans;
}

std::size_t TrackAssigner::Assign(std::uint64_t offset, std::uint64_t length) {
  while (current_ + 1 < spans_.size() && spans_[current_ + 1].start <= offset) ++current_;
  if (current_ + 1 < spans_.size()) {
    const std::uint64_t index = spans_[current_ + 1].start;
    const std::uint64_t end = offset + length;
    // Nearer its start than its end (or halfway): the cut falls before it.
    if (end > index && index - offset <= end - index) return ++current_;
  }
  return current_;
}

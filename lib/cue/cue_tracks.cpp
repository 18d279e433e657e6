#include "cue_tracks.h"

#include <algorithm>

std::vector<TrackSpan> TrackSpans(const cue::CueSheet& sheet, std::size_t file) {
  std::vector<TrackSpan> spans;
  if (const std::optional<cue::Index> hidden = cue::HiddenTrackStart(sheet);
      hidden && hidden->file == file) {
    spans.push_back({0, hidden->Byte(), std::nullopt, std::nullopt, true});
  }
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const cue::Track& track = sheet.tracks[i];
    if (track.file != file) continue;
    const std::uint64_t start = track.Start().Byte();
    if (!spans.empty()) spans.back().end = start;
    TrackSpan span{i, start, std::nullopt, std::nullopt, false};
    // Track 1's pregap is no pause between tracks: what it holds is the hidden track.
    for (const cue::Index& index : track.indexes) {
      if (i > 0 && index.number == 0 && index.file == file && index.Byte() < start) {
        span.pause = index.Byte();
      }
    }
    spans.push_back(span);
  }
  return spans;
}

std::string HiddenTrackTitle(const cue::CueSheet& sheet, std::size_t file) {
  if (!sheet.title.empty()) return sheet.title;
  std::string name = file < sheet.files.size() ? sheet.files[file].name : "";
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::size_t TrackAssigner::SpanAt(std::uint64_t offset) const {
  std::size_t span = 0;
  while (span + 1 < spans_.size() && spans_[span + 1].start <= offset) ++span;
  return span;
}

std::size_t TrackAssigner::StartSpan(std::uint64_t offset) const {
  const std::size_t span = SpanAt(offset);
  if (span + 1 >= spans_.size() || offset < spans_[span].start) return span;
  const TrackSpan& next = spans_[span + 1];
  const std::uint64_t reach = next.start > kOffsetReach ? next.start - kOffsetReach : 0;
  std::uint64_t approach =
      std::max(reach, spans_[span].start + (next.start - spans_[span].start) / 2);
  if (next.pause) approach = std::min(approach, *next.pause);
  return offset >= approach ? span + 1 : span;
}

std::size_t TrackAssigner::Nearest(std::uint64_t offset, std::uint64_t length) const {
  std::size_t span = current_;
  while (span + 1 < spans_.size() && spans_[span + 1].start <= offset) ++span;
  if (span + 1 < spans_.size()) {
    const std::uint64_t index = spans_[span + 1].start;
    const std::uint64_t end = offset + length;
    // Nearer its start than its end (or halfway): the cut falls before it.
    if (end > index && index - offset <= end - index) return span + 1;
  }
  return span;
}

std::uint64_t TrackAssigner::RunsOnFrom(std::size_t span) const {
  const TrackSpan& s = spans_[span];
  const std::uint64_t reach = s.start + kOffsetReach;
  return s.end && *s.end > s.start ? std::min(reach, s.start + (*s.end - s.start) / 2) : reach;
}

void TrackAssigner::MakeCurrent(std::size_t span) {
  current_ = span;
  nextIndex_ =
      span + 1 < spans_.size() ? spans_[span + 1].start : std::numeric_limits<std::uint64_t>::max();
}

std::optional<std::size_t> TrackAssigner::FrameAtABoundary(std::uint64_t offset,
                                                           std::uint64_t length, bool starts) {
  if (starts) {
    // The stream before ended here, and this one's start is the boundary.
    Stop();
    MakeCurrent(std::max(current_, StartSpan(offset)));
    return Decided();
  }
  if (!held_.empty()) {
    if (offset < RunsOnFrom(heldPast_)) {
      held_.emplace_back(offset, length);
      return std::nullopt;
    }
    RunOn();
  }
  if (Nearest(offset, length) > current_) {
    // Past the next index: the track's after it, unless the stream ends soon after.
    held_.emplace_back(offset, length);
    heldPast_ = current_ + 1;
    return std::nullopt;
  }
  return Decided();
}

std::optional<std::size_t> TrackAssigner::Decided() {
  if (decided_.empty()) return current_;
  decided_.push_back(current_);
  return std::nullopt;
}

void TrackAssigner::Stop() {
  for (std::size_t i = 0; i < held_.size(); ++i) decided_.push_back(current_);
  held_.clear();
}

void TrackAssigner::RunOn() {
  for (const auto& [offset, length] : held_) {
    MakeCurrent(Nearest(offset, length));
    decided_.push_back(current_);
  }
  held_.clear();
}

void TrackAssigner::Finish() { RunOn(); }

std::optional<std::size_t> TrackAssigner::Take() {
  if (decided_.empty()) return std::nullopt;
  const std::size_t span = decided_.front();
  decided_.pop_front();
  return span;
}

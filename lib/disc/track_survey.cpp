#include "track_survey.h"

#include <utility>

TrackSurvey::TrackSurvey(const cue::CueSheet& sheet, std::size_t file)
    : sheet_(sheet),
      spans_(TrackSpans(sheet, file)),
      assigner_(spans_),
      found_(spans_.size()),
      heard_(spans_.size(), false),
      runsOn_(spans_.size(), false),
      broken_(spans_.size(), false) {}

void TrackSurvey::Accept(const dts::Frame& frame, bool newProgramme) {
  Survey::Accept(frame, newProgramme);
  const std::size_t span = assigner_.Assign(frame.offset, frame.length);
  const dts::CoreHeader& h = frame.header;
  const auto samples = static_cast<std::uint64_t>(h.SamplesPerFrame());
  Programme& p = found_[span];
  if (p.frames == 0) {
    p.header = h;
    p.offset = frame.offset;
    p.bit = frame.bit;
    p.samplesBefore = samplesBefore_;
    runsOn_[span] =
        span > 0 && samplesBefore_ > 0 && lastSpan_ + 1 == span && lastEnd_ == frame.offset;
  }
  lastEnd_ = frame.offset + frame.length;
  lastSpan_ = span;
  ++p.frames;
  p.samples += samples;
  p.streamBytes += h.frameBytes;
  // The 14-bit carriage moves 3.5 bytes of stream a CD sample.
  if (2 * static_cast<std::uint64_t>(h.frameBytes) != 7 * samples) p.offCdRate = true;
  samplesBefore_ += samples;
  TrackFrame(span, frame, p.frames == 1);
}

void TrackSurvey::Skipped(const dts::Gap& gap) {
  // A broken stretch belongs to the track its first damaged byte lies in.
  if (gap.kind == dts::Gap::Kind::kBroken) {
    const std::uint64_t at = gap.offset + gap.intactBytes;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      if ((i == 0 || spans_[i].start <= at) && (!spans_[i].end || at < *spans_[i].end)) {
        broken_[i] = true;
      }
    }
  }
  if (gap.kind == dts::Gap::Kind::kSilence || gap.allZero || gap.length == 0) return;
  const std::uint64_t end = gap.offset + gap.length;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const bool before = spans_[i].end && *spans_[i].end <= gap.offset;
    const bool after = i > 0 && spans_[i].start >= end;  // the first span takes what precedes it
    if (!before && !after) heard_[i] = true;
  }
}

std::vector<SheetTrack> TrackSurvey::Tracks(std::uint64_t imageBytes) const {
  std::vector<SheetTrack> tracks;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const TrackSpan& span = spans_[i];
    const cue::Track& track = sheet_.tracks[span.track];
    SheetTrack t;
    t.number = track.number;
    t.title = track.title;
    t.performer = track.performer;
    t.type = track.type;
    t.start = span.start;
    const std::uint64_t end = span.end.value_or(imageBytes);
    t.length = end > span.start ? end - span.start : 0;
    t.cueStart = track.Start().time;
    t.programme = found_[i];
    t.silent = found_[i].frames == 0 && !heard_[i] && t.length > 0;
    t.pastEnd = span.start >= imageBytes;
    t.runsOn = runsOn_[i];
    t.pregap = track.pregap;
    t.broken = broken_[i];
    tracks.push_back(std::move(t));
  }
  return tracks;
}

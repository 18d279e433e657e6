#include "track_survey.h"

#include <algorithm>
#include <limits>
#include <utility>

TrackSurvey::TrackSurvey(const cue::CueSheet& sheet, std::size_t file)
    : sheet_(sheet),
      file_(file),
      spans_(TrackSpans(sheet, file)),
      assigner_(spans_),
      found_(spans_.size()),
      heard_(spans_.size(), false),
      runsOn_(spans_.size(), false),
      startsStream_(spans_.size(), false),
      damage_(spans_.size()) {}

void TrackSurvey::Accept(const dts::Frame& frame, bool newProgramme) {
  // Right after silence (a pause, the zeros before the first frame) or right after a frame, a
  // stream's start lies where the rip put it; after anything else it shows nothing.
  const bool clean = newProgramme && frame.bit == 0 &&
                     (gapEnd_ == frame.offset ? gapSilent_ : frame.offset == acceptedEnd_);
  acceptedEnd_ = frame.offset + frame.length;
  acceptedLength_ = frame.length;
  afterPause_ = false;
  if (const std::optional<std::size_t> span =
          assigner_.Frame(frame.offset, frame.length, newProgramme)) {
    // The common case: decided as it comes, nothing waiting before it.
    Place(*span, frame, newProgramme, clean);
  } else {
    Wait(frame, newProgramme, clean);
  }
}

void TrackSurvey::Wait(const dts::Frame& frame, bool starts, bool clean) {
  Waiting& w = waiting_.emplace_back();
  w.frame = frame;
  w.bytes.assign(frame.bytes.begin(), frame.bytes.end());
  w.starts = starts;
  w.clean = clean;
  Drain();
}

void TrackSurvey::Drain() {
  while (!waiting_.empty()) {
    Waiting& w = waiting_.front();
    if (w.damage) {
      if (!w.more) lastDamage_ = lastSpan_;
      AddDamage(lastDamage_, w.frame.offset, w.frame.length, w.samplesBefore, w.more);
    } else {
      const std::optional<std::size_t> span = assigner_.Take();
      if (!span) return;
      w.frame.bytes = w.bytes;
      Place(*span, w.frame, w.starts, w.clean);
    }
    waiting_.pop_front();
  }
}

void TrackSurvey::Begin(std::size_t span, const dts::Frame& frame, bool starts, bool clean) {
  Programme& p = found_[span];
  p.header = frame.header;
  p.offset = frame.offset;
  p.bit = frame.bit;
  p.samplesBefore = samplesBefore_;
  // A new stream at the boundary is no stream running on, though no pause parts them.
  runsOn_[span] = !starts && span > 0 && samplesBefore_ > 0 && lastSpan_ + 1 == span &&
                  lastEnd_ == frame.offset;
  startsStream_[span] = starts && clean;
}

void TrackSurvey::AddDamage(std::size_t span, std::uint64_t at, std::uint64_t bytes,
                            std::uint64_t samplesBefore, bool more) {
  Damage& d = damage_[span];
  if (more && d.stretches > 0) {
    d.bytes += bytes;
    return;
  }
  if (d.stretches == 0) {
    d.first = at;
    d.samplesBefore = samplesBefore;
  }
  ++d.stretches;
  d.bytes += bytes;
}

void TrackSurvey::Broke(std::uint64_t at, std::uint64_t bytes, bool more) {
  if (afterPause_ && !more) {
    // No stream after a pause (music, data) is a track of its own, not damage of the stream
    // before: it starts where a stream would.
    afterPause_ = false;
    lastDamage_ = std::max(assigner_.Current(), assigner_.StartSpan(at));
    AddDamage(lastDamage_, at, bytes, Facts().samples, false);
    return;
  }
  afterPause_ = false;
  if (more && waiting_.empty()) {
    // The stretch told last goes on where it went.
    AddDamage(lastDamage_, at, bytes, Facts().samples, true);
    return;
  }
  if (waiting_.empty()) {
    // Damage right after a frame is that frame's track's.
    lastDamage_ = lastSpan_;
    AddDamage(lastSpan_, at, bytes, Facts().samples, more);
    return;
  }
  Waiting& w = waiting_.emplace_back();
  w.frame.offset = at;
  w.frame.length = bytes;
  w.damage = true;
  w.more = more;
  w.samplesBefore = Facts().samples;
}

void TrackSurvey::Skipped(const dts::Gap& gap) {
  using Kind = dts::Gap::Kind;
  gapEnd_ = gap.offset + gap.length;
  gapSilent_ = gap.allZero && (gap.kind == Kind::kSilence || gap.kind == Kind::kLeading);
  if (gap.kind == Kind::kSilence && gap.length >= acceptedLength_) {
    // A pause: the stream before it has ended.
    assigner_.Stop();
    Drain();
    afterPause_ = true;
  }
  if (gap.kind == Kind::kSilence || gap.allZero || gap.length == 0) return;
  const std::uint64_t end = gap.offset + gap.length;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const bool before = spans_[i].end && *spans_[i].end <= gap.offset;
    const bool behind = i > 0 && spans_[i].start >= end;  // the first span takes what precedes it
    if (!before && !behind) heard_[i] = true;
  }
}

void TrackSurvey::Ended() {
  assigner_.Finish();
  Drain();
}

std::vector<SheetTrack> TrackSurvey::Tracks(std::uint64_t imageBytes) const {
  std::vector<SheetTrack> tracks;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const TrackSpan& span = spans_[i];
    // A pregap without a stream is no track, but where it is a file of its own it is what the
    // file holds.
    if (span.hidden && found_[i].frames == 0 && spans_.size() > 1) continue;
    const cue::Track& track = sheet_.tracks[span.track];
    SheetTrack t;
    if (span.hidden) {
      t.cueStart = cue::HiddenTrackStart(sheet_)->time;
    } else {
      t.number = track.number;
      t.title = track.title;
      t.performer = track.performer;
      t.cueStart = track.Start().time;
    }
    t.type = track.type;
    t.start = span.start;
    const std::uint64_t end = span.end.value_or(imageBytes);
    t.length = end > span.start ? end - span.start : 0;
    t.programme = found_[i];
    t.silent = found_[i].frames == 0 && !heard_[i] && t.length > 0;
    t.pastEnd = span.start >= imageBytes;
    t.runsOn = runsOn_[i];
    t.pregap = span.hidden ? 0 : track.pregap;
    t.startsStream = startsStream_[i];
    if (found_[i].frames > 0) {
      const Damage& d = damage_[i];
      t.broken = d.stretches > 0;
      t.brokenStretches = d.stretches;
      t.brokenBytes = d.bytes;
      t.firstBroken = d.first;
      t.samplesBeforeBroken = d.samplesBefore;
    }
    tracks.push_back(std::move(t));
  }
  return tracks;
}

std::optional<std::int64_t> ReadOffsetSamples(const std::vector<SheetTrack>& tracks) {
  // Each start that shows one, in samples late; a stream that starts inside a sample was not
  // moved by a drive.
  std::vector<std::int64_t> late;
  for (const SheetTrack& t : tracks) {
    if (!t.startsStream || t.programme.frames == 0) continue;
    const std::int64_t after =
        static_cast<std::int64_t>(t.programme.offset) - static_cast<std::int64_t>(t.start);
    late.push_back(after % 4 == 0 ? -after / 4 : std::numeric_limits<std::int64_t>::min());
  }
  // A track that starts off the rest (a silent start of its own) does not hide the offset.
  for (const std::int64_t value : late) {
    const auto agree = static_cast<std::size_t>(std::count(late.begin(), late.end(), value));
    if (agree >= 2 && 2 * agree > late.size()) {
      return value != 0 && value != std::numeric_limits<std::int64_t>::min()
                 ? std::optional<std::int64_t>(value)
                 : std::nullopt;
    }
  }
  return std::nullopt;
}

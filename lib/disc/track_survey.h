// The survey of one image of a cue sheet: the file's facts as for any file, and each frame
// sorted into the sheet's tracks as it passes, so that the image is scanned once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "cue_sheet.h"
#include "cue_tracks.h"
#include "file_report.h"
#include "survey.h"

class TrackSurvey : public Survey {
 public:
  // The tracks of `file` of `sheet` (which has some, and outlives the survey).
  TrackSurvey(const cue::CueSheet& sheet, std::size_t file);
  TrackSurvey(const TrackSurvey&) = delete;
  TrackSurvey& operator=(const TrackSurvey&) = delete;

  // After Finish: the tracks as the scan found them, in an image of `imageBytes` bytes; the
  // hidden track before track 1 (number 0) only where it holds a stream, or has its file alone.
  std::vector<SheetTrack> Tracks(std::uint64_t imageBytes) const;

 protected:
  void Accept(const dts::Frame& frame, bool newProgramme) override;
  void Skipped(const dts::Gap& gap) override;
  void Broke(std::uint64_t at, std::uint64_t bytes, bool more) override;
  void Ended() override;
  // A frame taken into the track of span `span` (into the spans, in the sheet's order), in the
  // order of the stream, though a frame past an index may come a little later than the scan
  // found it; `first`: the track's first frame.
  virtual void TrackFrame(std::size_t /*span*/, const dts::Frame& /*frame*/, bool /*first*/) {}

  const cue::CueSheet& Sheet() const { return sheet_; }
  std::size_t File() const { return file_; }
  const std::vector<TrackSpan>& Spans() const { return spans_; }

 private:
  // A frame whose track waits on the frames after it, with its bytes; or a broken stretch among
  // such frames, which goes where the frame before it goes.
  struct Waiting {
    dts::Frame frame;  // a broken stretch: its first damaged byte and its bytes, as offset, length
    std::vector<std::uint8_t> bytes;
    bool starts = false;
    bool clean = false;
    bool damage = false;
    bool more = false;                // of a broken stretch: more of the one before
    std::uint64_t samplesBefore = 0;  // of a broken stretch
  };
  struct Damage {
    std::uint64_t stretches = 0;
    std::uint64_t bytes = 0;
    std::uint64_t first = 0;
    std::uint64_t samplesBefore = 0;
  };

  // Takes `frame` into span `span`; `starts`: it starts a stream, `clean`: right after silence or
  // after a frame. Frame after frame: kept in the header, where the scan's loop takes it whole.
  void Place(std::size_t span, const dts::Frame& frame, bool starts, bool clean) {
    if (found_[span].frames == 0) Begin(span, frame, starts, clean);
    Programme& p = found_[span];
    const dts::CoreHeader& h = frame.header;
    const auto samples = static_cast<std::uint64_t>(h.SamplesPerFrame());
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
  // Place()'s part for a track's first frame.
  void Begin(std::size_t span, const dts::Frame& frame, bool starts, bool clean);
  // A frame whose span waits on the frames after it.
  void Wait(const dts::Frame& frame, bool starts, bool clean);
  // A broken stretch of span `span` (`more`: more of its last one).
  void AddDamage(std::size_t span, std::uint64_t at, std::uint64_t bytes,
                 std::uint64_t samplesBefore, bool more);
  // Places what waits, as far as the assigner has decided.
  void Drain();

  const cue::CueSheet& sheet_;
  const std::size_t file_;
  std::vector<TrackSpan> spans_;
  TrackAssigner assigner_;
  std::deque<Waiting> waiting_;
  std::vector<Programme> found_;     // one per span
  std::vector<bool> heard_;          // a byte that is not 0 lies in the span, outside the frames
  std::uint64_t samplesBefore_ = 0;  // of the frames placed so far
  std::vector<bool> runsOn_;         // its first frame came right after the last of the one before
  std::vector<bool> startsStream_;   // its first frame starts a stream right after silence or one
  std::vector<Damage> damage_;
  std::size_t lastDamage_ = 0;  // the span of the broken stretch told last
  std::uint64_t lastEnd_ = 0;   // the end of the last frame placed, and its span
  std::size_t lastSpan_ = 0;
  // As the scan goes: the end of the last frame accepted and its length, the end of the last gap
  // and whether it was silence, and whether a pause came since the last frame.
  std::uint64_t acceptedEnd_ = 0;
  std::uint64_t acceptedLength_ = 0;
  std::optional<std::uint64_t> gapEnd_;
  bool gapSilent_ = false;
  bool afterPause_ = false;
};

// The read offset that the tracks' starts show, in samples (above 0: the rip reads late, each
// stream starting that far before its index): of the tracks that start a stream right after
// silence or another stream, what more than half of them, two at least, start off their
// indexes, where that is not 0. None where they disagree, or too few show it.
std::optional<std::int64_t> ReadOffsetSamples(const std::vector<SheetTrack>& tracks);

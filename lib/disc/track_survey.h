// The survey of one image of a cue sheet: the file's facts as for any file, and each frame
// sorted into the sheet's tracks as it passes, so that the image is scanned once.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // After Finish: the tracks as the scan found them, in an image of `imageBytes` bytes.
  std::vector<SheetTrack> Tracks(std::uint64_t imageBytes) const;

 protected:
  void Accept(const dts::Frame& frame, bool newProgramme) override;
  void Skipped(const dts::Gap& gap) override;
  // A frame taken into the track of span `span` (into the spans, in the sheet's order);
  // `first`: the track's first frame.
  virtual void TrackFrame(std::size_t /*span*/, const dts::Frame& /*frame*/, bool /*first*/) {}

  const cue::CueSheet& Sheet() const { return sheet_; }
  const std::vector<TrackSpan>& Spans() const { return spans_; }

 private:
  const cue::CueSheet& sheet_;
  std::vector<TrackSpan> spans_;
  TrackAssigner assigner_;
  std::vector<Programme> found_;     // one per span
  std::vector<bool> heard_;          // a byte that is not 0 lies in the span, outside the frames
  std::uint64_t samplesBefore_ = 0;  // of the frames taken so far
  std::vector<bool> runsOn_;         // its first frame came right after the last of the one before
  std::vector<bool> broken_;         // a broken stretch starts in it
  std::uint64_t lastEnd_ = 0;        // the end of the last frame taken, and its span
  std::size_t lastSpan_ = 0;
};

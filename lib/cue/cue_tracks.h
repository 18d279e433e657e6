// A cue sheet's tracks laid over the samples of its images: where each track lies in the bytes
// scanned, and which track each frame of a stream goes to. Pure: no files, no printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cue_sheet.h"

// A track's stretch of its image: from its INDEX 01 to the next track's INDEX 01 in the same
// file, so that the pause between them (INDEX 00 to 01) stays with the track before, as rippers
// keep it by default; the last track of a file runs to the file's end.
struct TrackSpan {
  std::size_t track = 0;             // into CueSheet::tracks
  std::uint64_t start = 0;           // the byte of its INDEX 01
  std::optional<std::uint64_t> end;  // the next track's INDEX 01; none: the end of the file
};

// The spans of the tracks whose INDEX 01 lies in `file` (into CueSheet::files), in order; empty
// when no track starts there.
std::vector<TrackSpan> TrackSpans(const cue::CueSheet& sheet, std::size_t file);

// Hands each frame of an image's stream to its track. A frame goes to the span it starts in;
// one that straddles the start of the next span (a stream running on across an index, as on a
// gapless disc) goes to the side of its boundaries nearest that index: the cut falls at the
// whole frame nearest each index, so the tracks joined give back the stream. Frames before the
// first span's start go to the first span.
class TrackAssigner {
 public:
  // `spans` (not empty) must outlive the assigner.
  explicit TrackAssigner(const std::vector<TrackSpan>& spans) : spans_(spans) {}
  // Into the spans: the span of the frame of `length` bytes at `offset`. Frames come in order.
  std::size_t Assign(std::uint64_t offset, std::uint64_t length);

 private:
  const std::vector<TrackSpan>& spans_;
  std::size_t current_ = 0;
};

// A cue sheet's tracks laid over the samples of its images: where each track lies in the bytes
// scanned, and which track each frame of a stream goes to. Pure: no files, no printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cue_sheet.h"

// A track's stretch of its image: from its INDEX 01 to the next track's INDEX 01 in the same
// file, so that the pause between them (INDEX 00 to 01) stays with the track before, as rippers
// keep it by default; the last track of a file runs to the file's end. The hidden track before
// track 1 (a programme in its pregap) runs from track 1's INDEX 00 to its INDEX 01.
struct TrackSpan {
  std::size_t track = 0;             // into CueSheet::tracks (of the hidden track: track 1)
  std::uint64_t start = 0;           // the byte of its INDEX 01 (hidden: track 1's INDEX 00)
  std::optional<std::uint64_t> end;  // the next track's INDEX 01; none: the end of the file
  // The byte of its INDEX 00, where the sheet puts the pause before it in the same file.
  std::optional<std::uint64_t> pause;
  bool hidden = false;  // the hidden track before track 1, track 0 of the report
};

// The spans of the tracks whose INDEX 01 lies in `file` (into CueSheet::files), in order, the
// hidden track's first where its start lies in `file`; empty when no track starts there.
std::vector<TrackSpan> TrackSpans(const cue::CueSheet& sheet, std::size_t file);

// What the hidden track's file is named after, the sheet giving it no title: the disc's TITLE,
// or else the name of the image in `file`, without its folder and its extension.
std::string HiddenTrackTitle(const cue::CueSheet& sheet, std::size_t file);

// How far a read offset may move every track's stream from its index, in bytes of CD samples:
// 1 s. Drives read up to a few thousand samples early or late (a lost sector is 588 more), and
// a track lasts 4 s at least; besides, the reach stays within half of each track.
inline constexpr std::uint64_t kOffsetReach = 44100 * 4;

// Hands each frame of an image's stream to its track, in order. Where a new stream starts
// (after a pause, or a change of stream) is a boundary of the tracks, wherever the indexes lie:
// a stream that starts within a track's pause by the sheet (INDEX 00 to 01), or within
// kOffsetReach before its INDEX 01, is that track's, as in a rip that reads late; and the frames
// of a stream that ends within kOffsetReach after an index are the track's before it, as in one
// that reads early. Only where one stream runs on across an index does the index decide: a frame
// across it goes to the side of its boundaries nearest the index, so the cut falls at the whole
// frame nearest each index and the tracks joined give back the stream. Frames before the first
// span's start go to the first span.
//
// Frames that run past an index wait until their stream shows whether it runs on or ends; the
// frames of kOffsetReach at most.
class TrackAssigner {
 public:
  // `spans` (not empty) must outlive the assigner.
  explicit TrackAssigner(const std::vector<TrackSpan>& spans) : spans_(spans) { MakeCurrent(0); }

  // The next frame of the stream, of `length` bytes at `offset`; `starts`: it starts a stream
  // (the first frame, or the first after a pause or a change of stream). Its span, where it is
  // decided at once and no frame is waiting or taken yet (the common case); else none, and
  // Take() gives the spans as they are decided.
  std::optional<std::size_t> Frame(std::uint64_t offset, std::uint64_t length, bool starts) {
    // Frame after frame inside a track, nothing waiting: one comparison each.
    if (!starts && offset + length <= nextIndex_ && held_.empty() && decided_.empty()) {
      return current_;
    }
    return FrameAtABoundary(offset, length, starts);
  }
  // The stream stopped (a pause follows its last frame): frames waiting are the track's before.
  void Stop();
  // The input ended: frames waiting go where the index puts them.
  void Finish();
  // Into the spans: the span of the oldest frame given and not yet taken; none while it waits
  // (or when none is left).
  std::optional<std::size_t> Take();

  // The span the frames of the stream running now go to.
  std::size_t Current() const { return current_; }
  // The span in which the byte at `offset` lies (the first span for what precedes it).
  std::size_t SpanAt(std::uint64_t offset) const;
  // The span that something starting at `offset` belongs to (a stream, or bytes that are none
  // after a pause): the span it lies in, or the next one where it lies in that span's pause or
  // within reach of its index.
  std::size_t StartSpan(std::uint64_t offset) const;

 private:
  // The span, from the current one on, that a frame of the running stream goes to when the
  // index decides.
  std::size_t Nearest(std::uint64_t offset, std::uint64_t length) const;
  // Where frames past span `span`'s index stop waiting: they ran on.
  std::uint64_t RunsOnFrom(std::size_t span) const;
  // Frame()'s work where the frame may not be the current span's alone.
  std::optional<std::size_t> FrameAtABoundary(std::uint64_t offset, std::uint64_t length,
                                              bool starts);
  // Makes `span` the current one.
  void MakeCurrent(std::size_t span);
  // Frames waiting go where the index puts them.
  void RunOn();
  // The current span for the frame just given: at once where nothing waits, else after the rest.
  std::optional<std::size_t> Decided();

  const std::vector<TrackSpan>& spans_;
  std::size_t current_ = 0;
  std::uint64_t nextIndex_ = 0;  // the next span's start; none: the most there is
  std::deque<std::pair<std::uint64_t, std::uint64_t>> held_;  // offset, length
  std::size_t heldPast_ = 0;                                  // the span whose index they passed
  std::deque<std::size_t> decided_;
};

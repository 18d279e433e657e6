// Extraction: which output each whole frame of an input goes to. A file's programmes go each to
// an output of its own (FILE.dts, or FILE.01.dts, FILE.02.dts, ...), or all to one; a cue
// sheet's tracks each to "NN - TITLE.dts", or all to one. Where the outputs are kept, and how
// they are named all or none, is the caller's (the runs' output set, over the program's hidden
// files or the page's downloads), behind FrameOutputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "cue_sheet.h"
#include "survey.h"
#include "track_survey.h"

// The most outputs one input gives: a disc's tracks, one output each, and the hidden track
// before track 1, which lies in track 1's pregap and is none of the 99 tracks a disc holds (a
// file of a whole disc without its sheet holds it as a programme). A joined output is one.
inline constexpr std::size_t kMaxOutputs = 99 + 1;

// What of each frame is written: the whole frame, a DTS-HD stream's extension substreams
// included (the stream exactly, as it is archived), or its core frame alone (what a core decoder
// reads, and a CD carries: the stream that ffmpeg's dca_core filter gives).
enum class Keep { kWholeFrames, kCoreOnly };

// The bytes of `frame` (its 16be bytes) that `keep` writes.
inline std::span<const std::uint8_t> KeptBytes(const dts::Frame& frame, Keep keep) {
  return keep == Keep::kCoreOnly ? frame.bytes.first(frame.header.frameBytes) : frame.bytes;
}

// The bytes that `keep` writes of the frames that `facts` describes.
inline std::uint64_t KeptBytes(const StreamFacts& facts, Keep keep) {
  return facts.streamBytes + (keep == Keep::kCoreOnly ? 0 : facts.extensionBytes);
}

// Where the frames go, one output after another. An implementation refuses an output beyond the
// kMaxOutputs-th (a file of more programmes is not split into more files than a disc holds).
class FrameOutputs {
 public:
  virtual ~FrameOutputs() = default;
  // Begins the next output; the frames written from now on go to it. For a sheet's track,
  // `track` is its number (0: the hidden track before track 1) and `name` its file's name; for a
  // programme of a file, 0 and empty (its name waits until the programmes are counted). False
  // when it cannot be begun; Failed() then holds.
  virtual bool Begin(int track, const std::string& name) = 0;
  // Room for `bytes` at the end of the current output, where a frame may be made in place (see
  // dts::ScanSink::FrameRoom); null where there is none.
  virtual std::uint8_t* Room(std::size_t bytes) = 0;
  // Appends a frame to the current output: without a copy where its bytes lie at the start of
  // the room that Room() gave last in this same output (told by their address), else copied (a
  // frame made in the room of the output before a new one began).
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // True once writing cannot go on (an output that could not be begun or written): the scan
  // stops.
  virtual bool Failed() const = 0;
};

// The frames of a file, in its 16be form (what `keep` keeps of each): the first programme to the
// output that `outputs` has when the scan starts, each later one (unless `join`) to an output it
// begins.
class ProgrammeExtraction : public Survey {
 public:
  ProgrammeExtraction(FrameOutputs& outputs, bool join, Keep keep = Keep::kWholeFrames)
      : outputs_(outputs), join_(join), keep_(keep) {}

 protected:
  void Accept(const dts::Frame& frame, bool newProgramme) override;
  std::uint8_t* Room(std::size_t bytes) override;

 private:
  FrameOutputs& outputs_;
  const bool join_;
  const Keep keep_;
};

// The frames of one image of a sheet (what `keep` keeps of each): each track's to an output begun
// at its first frame, named `folder` + cue::TrackFileName() (the hidden track before track 1:
// "00 - " and the disc's title or the image's name, see HiddenTrackTitle()), or (`join`) all to
// the output that `outputs` has.
class TrackExtraction : public TrackSurvey {
 public:
  TrackExtraction(const cue::CueSheet& sheet, std::size_t file, FrameOutputs& outputs,
                  std::string folder, bool join, Keep keep = Keep::kWholeFrames)
      : TrackSurvey(sheet, file),
        outputs_(outputs),
        folder_(std::move(folder)),
        join_(join),
        keep_(keep) {}

 protected:
  void TrackFrame(std::size_t span, const dts::Frame& frame, bool first) override;

 private:
  FrameOutputs& outputs_;
  const std::string folder_;
  const bool join_;
  const Keep keep_;
  bool stopped_ = false;  // an output could not be begun
};

// OUT's name with ".01" before its extension ("a.wav.01.dts"), or after it when it has none: the
// name of programme `number` of a file extracted to OUT.
std::string NumberedName(const std::string& output, std::size_t number);

// The one file a sheet's tracks joined go to: "album.cue" gives "album.dts".
std::string JoinedName(const std::string& sheet);

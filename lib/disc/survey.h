// What a scan of a file finds: the stream's shape, where it lies, and what is around it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dts_scanner.h"
#include "flac_reader.h"

// One programme (a track): frames of one kind, standing back to back or with padding between
// them, from a pause or a change of stream to the next.
struct Programme {
  dts::CoreHeader header;    // its first frame's
  std::uint64_t offset = 0;  // of its first frame, in the bytes scanned
  int bit = 0;               // see dts::Frame::bit
  std::uint64_t samplesBefore =
      0;  // the stream's samples before it, the file's earlier programmes'
  std::uint64_t frames = 0;
  std::uint64_t samples = 0;
  std::uint64_t streamBytes = 0;
  bool offCdRate = false;  // a frame of N samples that is not 3.5 x N bytes
  // Frames of it did not come out whole: a broken stretch after one of its frames, a frame of it
  // dropped for its header, its last frame cut short by the end of the input.
  bool lacksFrames = false;

  double Seconds() const {
    return header.sampleRate > 0 ? static_cast<double>(samples) / header.sampleRate : 0;
  }
};

// Everything the scanner tells about the stream, collected as the frames and gaps pass.
struct StreamFacts {
  std::uint64_t frames = 0;
  dts::CoreHeader first;          // the first frame's header (when frames > 0)
  std::uint64_t firstOffset = 0;  // of the first frame, in the bytes scanned
  int firstBit = 0;               // see dts::Frame::bit
  std::uint64_t samples = 0;      // summed over the frames
  std::uint64_t streamBytes = 0;  // the frames' 16be bytes, summed
  bool offCdRate = false;         // some frame of N samples is not 3.5 x N bytes
  std::uint64_t bytesBefore = 0;  // before the first frame (everything, without a stream)
  std::uint64_t bytesAfter = 0;   // after the last whole frame
  std::uint64_t brokenStretches = 0;
  std::uint64_t brokenBytes = 0;
  // Offset of the first broken stretch's first damaged byte, in the bytes scanned: where the
  // zeros of a sector zeroed over a frame's end start, else the stretch's first byte.
  std::uint64_t firstBroken = 0;
  std::uint64_t samplesBeforeBroken = 0;  // the stream's samples before it
  // Frames dropped for their header: unlike the frames on both sides, or one that only a
  // stream's last frame may have, with the stream going on.
  std::uint64_t damagedFrames = 0;
  std::uint64_t paddingBytes = 0;  // zeros between the frames of a programme
  std::uint64_t pauses = 0;
  std::uint64_t pauseBytes = 0;
  bool cutFrame = false;           // the last frame is cut short by the end of the input
  bool leadingZero = true;         // the bytes before the first frame are all 0
  std::uint64_t scannedBytes = 0;  // every byte the scanner was given
  // The programmes, the first kMaxListed of them; `programmeCount` counts all.
  std::vector<Programme> programmes;
  std::uint64_t programmeCount = 0;
};

// Programmes listed one by one; a file holding more (only a damaged or made-up one would) is
// counted, so that memory stays bounded.
inline constexpr std::size_t kMaxListed = 999;

// A scan sink that only collects the facts; extraction builds on it. A single frame whose
// stream figures (sample rate, channels, samples per frame, frame size) differ from both frames
// beside it (back to back, or with padding between) is damaged: it is held back until the next
// frame shows that, and then dropped, so that it never reaches Accept. So is a frame whose header
// only a stream's last frame may have (a termination frame, or one short of samples: its FTYPE
// or SHORT field hit) with a frame of its stream right after it. Finish must follow the scan.
class Survey : public dts::ScanSink {
 public:
  void OnFrame(const dts::Frame& frame) final;
  void OnGap(const dts::Gap& gap) final;
  // Room for the next frame, of Room(), while no frame is held back: a frame held back is
  // accepted before the next, so the next must not lie where the held one is written.
  std::uint8_t* FrameRoom(std::size_t bytes) final { return held_ ? nullptr : Room(bytes); }
  void Finish();
  const StreamFacts& Facts() const { return facts_; }
  // Stretches of the input that are damage though their bytes do not show it: the silence that
  // libFLAC put for frames it could not decode, which must not pass for a pause, nor the frame
  // whose end it replaced for a whole one. `ranges` (in order) may grow as the scan goes, each
  // known before its bytes are scanned, and must outlive the survey's scan.
  void WatchSilenced(const std::vector<FlacReader::ByteRange>* ranges) {
    silenced_ = ranges;
    nextSilenced_ = 0;
  }
  // After Finish: the bytes after the last frame, which the scanner took for a frame cut short,
  // cannot be one (too few for its sync word, and not its start): they are stray bytes, and
  // nothing was lost.
  void NoCutFrame();

 protected:
  // A whole frame, in order. `newProgramme`: it starts a programme.
  virtual void Accept(const dts::Frame& frame, bool newProgramme);
  // Where the next frame's 16be bytes may be made (see dts::ScanSink::FrameRoom); none here.
  virtual std::uint8_t* Room(std::size_t /*bytes*/) { return nullptr; }
  // Each gap, as it comes, before the survey counts it, after every frame before it (but for
  // padding, across which a frame unlike the last may still be held back); not a gap lost to a
  // silenced range, which is damage (see Broke).
  virtual void Skipped(const dts::Gap& /*gap*/) {}
  // A broken stretch as the survey counts it, in its place among the frames: from its first
  // damaged byte `at`, `bytes` long (a broken gap, a frame dropped for its header, what a
  // silenced range took); `more`: more of the stretch told last.
  virtual void Broke(std::uint64_t /*at*/, std::uint64_t /*bytes*/, bool /*more*/) {}
  // The end of Finish(), every frame accepted.
  virtual void Ended() {}

 private:
  // `sameKind`: SameKind with the last frame taken.
  void Take(const dts::Frame& frame, bool sameKind);
  void Release();
  // The programme that frames were lost from is the last one begun (see Programme::lacksFrames).
  void MarkLacking();
  // The first byte of [first, end) that lies in a silenced range, if any (see WatchSilenced).
  std::optional<std::uint64_t> Silenced(std::uint64_t first, std::uint64_t end);
  // `length` bytes from `offset` (a frame, or a gap) lost to a silenced range whose first byte
  // in them is `damagedFrom`: a broken stretch, or more of the one it follows.
  void LostToSilence(std::uint64_t offset, std::uint64_t length, std::uint64_t damagedFrom);

  StreamFacts facts_;
  bool cutOnly_ = false;  // the last programme lacks frames for its cut alone
  const std::vector<FlacReader::ByteRange>* silenced_ = nullptr;
  std::size_t nextSilenced_ = 0;    // the first of them that may still lie ahead
  bool inSilenced_ = false;         // the last thing scanned was lost to one
  bool lastWasFrame_ = false;       // no gap but padding since the last frame
  bool pauseBefore_ = false;        // a pause since the last frame taken
  std::uint64_t lastLength_ = 0;    // the last frame's input bytes
  dts::CoreHeader last_;            // the last frame taken
  std::optional<dts::Frame> held_;  // unlike the last frame taken, waiting for the next
  std::vector<std::uint8_t> heldBytes_;
};

// Whether two frames agree in what must stay the same within a programme.
bool SameKind(const dts::CoreHeader& a, const dts::CoreHeader& b);

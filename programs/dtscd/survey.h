// What a scan of a file finds: the stream's shape, where it lies, and what is around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dts_scanner.h"
#include "flac_reader.h"
#include "wave_format.h"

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
  std::uint64_t damagedFrames = 0;  // frames dropped for a header unlike the frames on both sides
  std::uint64_t paddingBytes = 0;   // zeros between the frames of a programme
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
// frame shows that, and then dropped, so that it never reaches Accept. Finish must follow the scan.
class Survey : public dts::ScanSink {
 public:
  void OnFrame(const dts::Frame& frame) final;
  void OnGap(const dts::Gap& gap) final;
  // Room for the next frame, of Room(), while no frame is held back: a frame held back is
  // accepted before the next, so the next must not lie where the held one is written.
  std::uint8_t* FrameRoom(std::size_t bytes) final { return held_ ? nullptr : Room(bytes); }
  void Finish();
  const StreamFacts& Facts() const { return facts_; }

 protected:
  // A whole frame, in order. `newProgramme`: it starts a programme.
  virtual void Accept(const dts::Frame& frame, bool newProgramme);
  // Where the next frame's 16be bytes may be made (see dts::ScanSink::FrameRoom); none here.
  virtual std::uint8_t* Room(std::size_t /*bytes*/) { return nullptr; }
  // Each gap, as it comes, before the survey counts it.
  virtual void Skipped(const dts::Gap& /*gap*/) {}

 private:
  // `sameKind`: SameKind with the last frame taken.
  void Take(const dts::Frame& frame, bool sameKind);
  void Release();

  StreamFacts facts_;
  bool lastWasFrame_ = false;       // no gap but padding since the last frame
  bool pauseBefore_ = false;        // a pause since the last frame taken
  std::uint64_t lastLength_ = 0;    // the last frame's input bytes
  dts::CoreHeader last_;            // the last frame taken
  std::optional<dts::Frame> held_;  // unlike the last frame taken, waiting for the next
  std::vector<std::uint8_t> heldBytes_;
};

// Whether two frames agree in what must stay the same within a programme.
bool SameKind(const dts::CoreHeader& a, const dts::CoreHeader& b);

// A track of a cue sheet, and what the scan of its image found in it.
struct SheetTrack {
  int number = 0;
  std::string title;
  std::string performer;
  std::string type;            // AUDIO, MODE1/2352, ...
  std::uint64_t start = 0;     // the byte of its INDEX 01, in the bytes scanned
  std::uint64_t length = 0;    // its bytes, to the next track's INDEX 01 or the image's end
  std::uint32_t cueStart = 0;  // its INDEX 01, in frames of 1/75 s
  Programme programme;         // its frames; none: no stream in it
  bool silent = false;         // no stream, and every byte of it 0
  bool pastEnd = false;        // its index at or past the image's end: nothing of it read
  bool runsOn = false;         // its stream runs on from the track before, frame after frame
  bool broken = false;         // a broken stretch starts in it: frames of it were lost
  bool IsAudio() const { return type == "AUDIO"; }
};

// The problems that keep a file off a CD, in the order a report lists them. Their codes and
// explanations are in problems.h.
enum class Problem {
  kUnreadable,
  kNoStream,
  kSampleRate,
  kCdRate,
  kStreamForm,
  kLeadingBytes,
  kWaveCarriage,
  kWaveFormat,
  kOffset,
  kOffGrid,
  kBrokenFrames,
  kShort,
  kDamaged,  // a FLAC file whose samples are not those encoded (its MD5, frames lost)
  kTruncated,
};

// One file, examined.
struct FileReport {
  std::string path;
  bool readable = false;           // false: only `path`, `kind` (when known) and `readError` hold
  std::string readError;           // why not, in words
  std::optional<bool> wave;        // whether it is a WAVE file, when that is known
  WaveFormat format;               // WAVE files only
  std::uint64_t baseOffset = 0;    // file offset of the first byte scanned
  std::uint64_t missingBytes = 0;  // a WAVE data chunk's bytes that the file does not hold
  std::optional<dts::Form> form;   // the stream's, when one was found
  StreamFacts facts;
  std::vector<Problem> problems;
  // A FLAC file: `wave` is true too, its samples being the ones a WAVE file of it holds, and
  // `format` is what its STREAMINFO amounts to.
  bool flac = false;
  FlacReader::Md5 md5 = FlacReader::Md5::kUnchecked;  // FLAC files, once read to the end
  std::uint64_t flacDecodeErrors = 0;                 // frames libFLAC could not decode
  // How a WAVE file's header departs from the plain one, for the report to say how it was read.
  std::string waveLayout = "RIFF";  // "RF64", "BW64": sizes from the ds64 chunk
  bool formatAfterData = false;     // the fmt chunk came after the data chunk
  bool dataSizeZero = false;        // the data chunk declared 0 bytes: read to the end
  std::uint64_t declaredDataSize = 0;
  std::uint64_t dataRead = 0;  // of the data, once scanned; short of the declared: cut short

  // An image read through a cue sheet: the sheet's path, the FILE line that names the image
  // (`sheetLine`, below) and the name written there (`path` is the file read, which may be
  // another beside it), and the sheet's tracks in this image. Then `facts.programmes` are the
  // tracks that hold a stream.
  std::string sheet;
  std::string sheetName;
  std::vector<SheetTrack> tracks;

  // The stream was found in IEC 61937 bursts (an S/PDIF capture); `form` is then its frames'
  // form, 16be.
  bool iec61937 = false;
  // A BINARY or MOTOROLA image: bare CD samples, read as a WAVE file's data (`wave` is true).
  bool rawImage = false;
  int sheetLine = 0;

  bool Found() const { return form.has_value() && facts.frames > 0; }
  // The form's name: "iec61937" for bursts, else dts::FormName (when a stream was found).
  std::string_view FormName() const;
  // No problem but those of the stream's carriage (its form, the bytes before it, a WAVE
  // file's format and offset), which the 16be stream that extract writes no longer has.
  bool CdReadyOnceExtracted() const;
  // Where the byte at `offset` (of the bytes scanned) plays: in a WAVE file at its CD sample, in
  // a stream file after `samplesBefore` of the stream's samples.
  double SecondsAt(std::uint64_t offset, std::uint64_t samplesBefore) const;
  bool CdReady() const { return problems.empty(); }
  double Seconds() const;  // 0 without a stream
  double Kbps() const;     // the rate the frames really take; 0 without a stream
  std::uint64_t FirstFrameOffset() const { return baseOffset + facts.firstOffset; }
  // For a WAVE file: the CD sample (a stereo pair of 16-bit values) holding the first frame.
  std::uint64_t FirstFrameSample() const { return facts.firstOffset / 4; }
  // The bytes that wavunwrap would write before the first frame: the bits of the samples before
  // it, 14 in each 16-bit value, and of the frame's own first word before it starts.
  std::uint64_t UnwrappedJunkBits() const;
  // For a WAVE rip whose first frame follows less than a frame of bytes that are not silence
  // (the end of a frame whose start the rip lost): the stream's samples lost with it, at least
  // that frame's; else 0.
  std::uint64_t LostSamples() const;
};

// The shortest track a CD may hold.
inline constexpr double kShortestTrackSeconds = 4.0;

// The problems of one programme on its own: sample_rate, cd_rate, short.
std::vector<Problem> ProgrammeProblems(const Programme& programme);
// Those of a cue sheet's track: its programme's, but short by the sheet, whose length a burning
// program gives the track whatever of it the stream fills.
std::vector<Problem> TrackProblems(const SheetTrack& track);
double SheetSeconds(const SheetTrack& track);

// Fills in `report.problems` from what it holds.
void FindProblems(FileReport& report);

// A WAVE format record that a CD carries: PCM, 2 channels, 44100 Hz, 16 bits.
bool IsCdFormat(const WaveFormat& format);

// What a scan of a file finds: the stream's shape, where it lies, and what is around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dts_scanner.h"
#include "flac_reader.h"
#include "wave_format.h"

// Everything the scanner tells about the stream, collected as the frames and gaps pass.
struct StreamFacts {
  std::uint64_t frames = 0;
  dts::CoreHeader first;                    // the first frame's header (when frames > 0)
  std::uint64_t firstOffset = 0;            // of the first frame, in the bytes scanned
  int firstBit = 0;                         // see dts::Frame::bit
  std::uint64_t samples = 0;                // summed over the frames
  std::uint64_t streamBytes = 0;            // the frames' 16be bytes, summed
  bool offCdRate = false;                   // some frame of N samples is not 3.5 x N bytes
  std::optional<std::uint64_t> firstMixed;  // offset of the first frame unlike the first one
  std::uint64_t bytesBefore = 0;            // before the first frame (everything, without a stream)
  std::uint64_t bytesAfter = 0;             // after the last whole frame
  std::uint64_t brokenStretches = 0;
  std::uint64_t brokenBytes = 0;
  std::uint64_t firstBroken = 0;  // offset of the first broken stretch, in the bytes scanned
};

// A scan sink that only collects the facts; extraction builds on it.
class Survey : public dts::ScanSink {
 public:
  void OnFrame(const dts::Frame& frame) override;
  void OnGap(const dts::Gap& gap) override;
  const StreamFacts& Facts() const { return facts_; }

 private:
  StreamFacts facts_;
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
  kMixedFrames,
  kDamaged,  // a FLAC file whose samples are not those encoded (its MD5, frames lost)
};

// One file, examined.
struct FileReport {
  std::string path;
  bool readable = false;          // false: only `path`, `kind` (when known) and `readError` hold
  std::string readError;          // why not, in words
  std::optional<bool> wave;       // whether it is a WAVE file, when that is known
  WaveFormat format;              // WAVE files only
  std::uint64_t baseOffset = 0;   // file offset of the first byte scanned
  std::optional<dts::Form> form;  // the stream's, when one was found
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

  // The stream was found in IEC 61937 bursts (an S/PDIF capture); `form` is then its frames'
  // form, 16be.
  bool iec61937 = false;

  bool Found() const { return form.has_value() && facts.frames > 0; }
  // The form's name: "iec61937" for bursts, else dts::FormName (when a stream was found).
  std::string_view FormName() const;
  // No problem but those of the stream's carriage (its form, the bytes before it, a WAVE
  // file's format and offset), which the 16be stream that extract writes no longer has.
  bool CdReadyOnceExtracted() const;
  bool CdReady() const { return problems.empty(); }
  double Seconds() const;  // 0 without a stream
  double Kbps() const;     // the rate the frames really take; 0 without a stream
  std::uint64_t FirstFrameOffset() const { return baseOffset + facts.firstOffset; }
  // For a WAVE file: the CD sample (a stereo pair of 16-bit values) holding the first frame.
  std::uint64_t FirstFrameSample() const { return facts.firstOffset / 4; }
  // The bytes that wavunwrap would write before the first frame: the bits of the samples before
  // it, 14 in each 16-bit value, and of the frame's own first word before it starts.
  std::uint64_t UnwrappedJunkBits() const;
};

// The shortest track a CD may hold.
inline constexpr double kShortestTrackSeconds = 4.0;

// Fills in `report.problems` from what it holds.
void FindProblems(FileReport& report);

// A WAVE format record that a CD carries: PCM, 2 channels, 44100 Hz, 16 bits.
bool IsCdFormat(const WaveFormat& format);

// One file examined: what it is, how it was read, the stream's figures, and the problems that
// keep it off a CD. Made by the examination (examine.h), which sets every figure and finds the
// problems once; read by the reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dts_scanner.h"
#include "foreign_format.h"
#include "survey.h"
#include "wave_format.h"

// A track of a cue sheet, and what the scan of its image found in it.
struct SheetTrack {
  int number = 0;  // 0: the hidden track before track 1, in its pregap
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
  std::uint32_t pregap = 0;    // its sheet's PREGAP, in frames of 1/75 s: silence no file holds
  bool broken = false;         // a broken stretch starts in it: frames of it were lost
  // Its broken stretches: how many, their bytes, and the first one's first damaged byte (in the
  // bytes scanned) with the stream's samples before it. A track without a stream has none: what
  // is no stream in it is no damage.
  std::uint64_t brokenStretches = 0;
  std::uint64_t brokenBytes = 0;
  std::uint64_t firstBroken = 0;
  std::uint64_t samplesBeforeBroken = 0;
  // Its first frame starts a stream right after silence or after another stream's last frame,
  // on the grid of samples: where it starts shows where the rip put the track's start.
  bool startsStream = false;
  bool IsAudio() const { return type == "AUDIO"; }
  bool Hidden() const { return number == 0; }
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

// What the MD5 signature that a FLAC or WavPack file carries of its samples says of the samples
// decoded.
enum class Md5 {
  kUnchecked,  // the end was not reached (or decoding failed, or the file is cut short)
  kMatches,
  kMismatch,  // the file is not what was encoded
  kMissing,   // the encoder stored none
};

// How the image a sheet names was found.
enum class SheetName {
  kAsWritten,  // under the name the sheet gives (a name written on Windows read with / for \)
  kCodePage,   // under the bytes a sheet in a code page holds for the name, not its UTF-8
  kStandIn,    // not there: the same name with .flac or .wav, read in its place
};

// A sheet that an image holds of itself (a FLAC or WavPack file of a whole disc).
enum class OwnSheet {
  kNone,
  kFlacBlock,   // its CUESHEET metadata block (flac --cuesheet=)
  kFlacTag,     // its CUESHEET tag, a sheet's text (foobar2000 and others)
  kWavpackTag,  // WavPack's cuesheet tag
};

// One file, examined.
struct FileReport {
  std::string path;
  bool readable = false;           // false: only `path`, `kind` (when known) and `readError` hold
  std::string readError;           // why not, in words; of a `foreign` file, why it was not read
  std::optional<bool> wave;        // whether it is a WAVE file, when that is known
  WaveFormat format;               // WAVE files only
  std::uint64_t baseOffset = 0;    // file offset of the first byte scanned
  std::uint64_t missingBytes = 0;  // a WAVE data chunk's bytes that the file does not hold
  std::optional<dts::Form> form;   // the stream's, when one was found
  StreamFacts facts;
  std::vector<Problem> problems;
  // What a rip's report says beside its problems, with the same codes and advice: offset and
  // off_grid, of what wavunwrap would give. They do not keep a rip off a CD (it plays as it is,
  // and extract gives its stream exactly), so they are no problems of it.
  std::vector<Problem> notes;
  // A FLAC or a WavPack file: `wave` is true too, its samples being the ones a WAVE file of it
  // holds, and `format` is what its STREAMINFO, or its first block, amounts to.
  bool flac = false;
  bool wavpack = false;
  Md5 md5 = Md5::kUnchecked;       // FLAC and WavPack files, once read to the end
  std::uint64_t decodeErrors = 0;  // FLAC frames, or WavPack blocks, that could not be decoded
  // A FLAC or WavPack file that this build has no library to read: unreadable, and to be decoded
  // to WAVE first.
  bool readerMissing = false;
  // An AIFF or AIFC file (a Mac's rip): `wave` is true too, its big-endian samples read as a WAVE
  // file's data, `format` what its COMM chunk says and `declaredDataSize` the samples' bytes it
  // declares.
  bool aiff = false;
  bool aifc = false;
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
  SheetName sheetNameFound = SheetName::kAsWritten;
  std::vector<SheetTrack> tracks;
  // The sheet the file holds of itself, where it holds one that can be read. It is the sheet
  // read, its tracks `tracks`, unless the file was read through a sheet beside it (`sheet`),
  // which wins.
  OwnSheet ownSheet = OwnSheet::kNone;
  // Why a sheet the file holds could not be used (a tag that does not parse: its line first).
  std::string ownSheetError;

  // The stream was found in IEC 61937 bursts (an S/PDIF capture); `form` is then its frames'
  // form, 16be.
  bool iec61937 = false;
  // A BINARY or MOTOROLA image: bare CD samples, read as a WAVE file's data (`wave` is true);
  // MOTOROLA ones big-endian, each value swapped as it is read.
  bool rawImage = false;
  bool rawBigEndian = false;
  int sheetLine = 0;

  // A format that dtscd does not read (APE, Matroska, ...), named by its first bytes and not
  // scanned; with the words of the ffmpeg command that makes of it a file that dtscd reads.
  std::optional<formats::ForeignFormat> foreign;
  std::vector<std::string> foreignCommand;

  // Samples decoded from a lossless format that carries an MD5 signature of them: FLAC, WavPack.
  bool Decoded() const { return flac || wavpack; }

  bool Found() const { return form.has_value() && facts.frames > 0; }
  // Whether the sheet read is the one the file holds of itself.
  bool OwnSheetRead() const { return ownSheet != OwnSheet::kNone && sheet.empty(); }
  // The form's name: "iec61937" for bursts, else dts::FormName (when a stream was found).
  std::string_view FormName() const;
  // No problem but those of the stream's carriage (its form, the bytes before it, a WAVE
  // file's format and offset), which the 16be stream that extract writes no longer has.
  bool CdReadyOnceExtracted() const;
  // Where the byte at `offset` (of the bytes scanned) plays: in a WAVE file at its CD sample, in
  // a stream file after `samplesBefore` of the stream's samples.
  double SecondsAt(std::uint64_t offset, std::uint64_t samplesBefore) const;
  bool CdReady() const { return problems.empty(); }
  // Some frames of its stream do not come out whole (the problems broken_frames, truncated,
  // damaged): extract writes its whole frames, and no others.
  bool LacksFrames() const;
  // It has problems, and every one of them is of frames that do not come out whole: the rest of
  // its stream is fit for a CD.
  bool OnlyLacksFrames() const;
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

// A track's length by its sheet, in seconds.
double SheetSeconds(const SheetTrack& track);

// One input examined: its kind told by content (a WAVE file, its data through the WAVE reader; a
// FLAC or WavPack file, its samples decoded, the bytes a WAVE file's data would hold; an AIFF or
// AIFC file, its samples turned into those bytes; a stream file, all its bytes), never by a
// name's suffix; every byte of the stream's part pushed through the stream finder into a survey;
// and the report made of what the scan found, its problems found once. A format that dtscd does
// not read (APE, Matroska, ...) is named from its first bytes, and not scanned. Bytes come from a
// byte source (a file, a pipe, memory), so that nothing here opens a file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aiff_reader.h"
#include "aligned_buffer.h"
#include "byte_source.h"
#include "file_report.h"
#include "flac_reader.h"
#include "own_sheet.h"
#include "stream_finder.h"
#include "survey.h"
#include "track_survey.h"
#include "wave_format.h"
#include "wave_reader.h"
#include "wavpack_reader.h"

// What the bytes cannot tell of an input: that it is an image of a cue sheet, and how the sheet
// says its samples are stored.
struct ExamineAs {
  // An image of a cue sheet that is no file of samples dtscd reads by content (WAVE, FLAC,
  // WavPack, AIFF) nor one it names (APE, ...): BINARY, or MOTOROLA, which stores each 16-bit
  // value big-endian: bare CD samples, read as a WAVE file's data. A file of one of those kinds
  // is read as one, whatever this says.
  enum class Raw { kNo, kLittleEndian, kBigEndian };
  Raw raw = Raw::kNo;
  // The sheet it was read for: the sheet's path, the line of its FILE command and the name
  // written there.
  std::string sheet;
  int sheetLine = 0;
  std::string sheetName;
  SheetName sheetNameFound = SheetName::kAsWritten;
  // A WavPack file's cuesheet tag, as its text: tags stand at the file's end, which a forward
  // reading meets only after the samples, so whoever can seek there (to a regular file's end)
  // reads it first. The file's own sheet, where no sheet was read beside it.
  std::string wavpackSheetTag;
};

// One examination at a time; an examiner serves one input after another, so that its buffers are
// made once for a run.
class Examiner {
 public:
  Examiner() = default;
  Examiner(const Examiner&) = delete;
  Examiner& operator=(const Examiner&) = delete;

  // Starts on `source`, whose first byte has not been read, reported as `path`: tells its kind by
  // its first bytes and reads a WAVE, FLAC, WavPack or AIFF file's headers, reading nothing
  // twice, so that a pipe serves as well as a file. False when it cannot be read as any kind
  // (Report() then says why: unreadable), or when it is a format that dtscd does not read
  // (Report().foreign names it, its report complete); Scan() must not follow. `source` must stay
  // open until Scan() is done.
  bool Open(ByteSource& source, const std::string& path, const ExamineAs& as = {});

  // Pushes every byte (of the data, for a WAVE file) through the stream finder into `survey`
  // and completes the report: figures, a sheet's tracks when `survey` is a TrackSurvey, and the
  // problems. `convert`: whether the survey's frames need their 16be bytes. `stop` is asked after
  // every piece scanned; when it says true the scan ends there, and the report is of what was
  // scanned, without missing bytes counted.
  void Scan(
      Survey& survey, bool convert, const std::function<bool()>& stop = [] { return false; });
  // The same for an image of a cue sheet, whose tracks `survey` sorts the frames into.
  void Scan(
      TrackSurvey& survey, bool convert, const std::function<bool()>& stop = [] { return false; });

  // After Open(), of a file read for no sheet beside it: the sheet it holds of itself (a FLAC
  // file's CUESHEET block or tag), to be scanned with a TrackSurvey of its file 0; null without
  // one. Scanned so, the report says which it is; scanned with a plain Survey, it is not read.
  const cue::CueSheet* OwnCueSheet() const { return own_ ? &own_->sheet : nullptr; }

  // The report: after Open(), of a file that cannot be read; after Scan(), complete.
  const FileReport& Report() const { return report_; }
  FileReport& Report() { return report_; }

 private:
  enum class Kind { kStream, kWave, kFlac, kWavpack, kAiff };
  // The pieces in which the samples of a FLAC or WavPack file are scanned.
  static constexpr std::size_t kSamplePiece = 32 * 1024;

  // Open()'s part for a FLAC, a WavPack, an AIFF file, and a format that dtscd does not read
  // (examine_kinds.cpp); `sheetBeside`: the FLAC file is read for a sheet beside it, which wins
  // over its own.
  bool OpenFlac(bool sheetBeside);
  bool OpenWavpack(const ExamineAs& as);
  // Takes the sheet a FLAC or WavPack file holds of itself (see OwnSheetOf), unless it is read
  // for a sheet beside it.
  void TakeOwnSheet(const std::optional<cue::CueSheet>& block, std::string_view tag,
                    OwnSheet tagFrom, bool sheetBeside);
  bool OpenAiff();
  bool NameForeign(const formats::ForeignFormat& format);
  // Push every byte of a stream file, or the data of a WAVE or AIFF file, until the end, a
  // failure, or `stop` says true.
  void PushStream(StreamFinder& finder, const std::function<bool()>& stop);
  void PushWaveData(StreamFinder& finder, const std::function<bool()>& stop);
  void PushAiffData(StreamFinder& finder, const std::function<bool()>& stop);
  // The same for the samples that `reader` (of FLAC or WavPack) decodes, a piece at a time.
  template <typename Reader>
  void PushSamples(Reader& reader, StreamFinder& finder, const std::function<bool()>& stop);
  // Pushes `bytes` into `finder`, keeping the input's last bytes in `tail_`.
  void Push(StreamFinder& finder, std::span<const std::uint8_t> bytes);
  // Scan()'s whole work; `tracks` (when not null) gives the sheet's tracks at the end.
  void ScanInto(Survey& survey, bool convert, const std::function<bool()>& stop,
                const TrackSurvey* tracks);
  // Marks the report unreadable for `why`, its problems found.
  void Refuse(const std::string& why);

  ByteSource* source_ = nullptr;
  Kind kind_ = Kind::kStream;
  bool swapPairs_ = false;
  WaveReader wave_;
  FlacReader flac_;
  WavpackReader wavpack_;
  AiffReader aiff_;
  // For the samples of a FLAC or WavPack file.
  AlignedBuffer samples_;
  std::optional<ImageSheet> own_;
  FileReport report_;
  // The last bytes pushed (`tailBytes_` of them): those after the last frame, when they are
  // too few for a frame's header, tell a frame cut short from stray bytes.
  std::array<std::uint8_t, 16> tail_{};
  std::size_t tailBytes_ = 0;
};

// A report of a file that cannot even be opened, `as` it was to be examined: unreadable for
// `why` ("cannot open it: ...").
FileReport UnreadableReport(const std::string& path, const std::string& why,
                            const ExamineAs& as = {});

// Puts a sheet's tracks, found in an image's scan, into its report, as its programmes: those
// with a stream are what the file's problems and the album line count, and their broken
// stretches are the image's. The problems are not found again (FindProblems does that).
void PutTracks(FileReport& report, std::vector<SheetTrack> tracks);

// One input examined: its kind told by content (a WAVE file, its data through the WAVE reader; a
// FLAC file, its samples decoded, the bytes a WAVE file's data would hold; a stream file, all its
// bytes), never by a name's suffix; every byte of the stream's part pushed through the stream
// finder into a survey; and the report made of what the scan found, its problems found once.
// Bytes come from a byte source (a file, a pipe, memory), so that nothing here opens a file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// What the bytes cannot tell of an input: that it is an image of a cue sheet, and how the sheet
// says its samples are stored.
struct ExamineAs {
  // An image of a cue sheet that is neither a WAVE nor a FLAC file by content (BINARY, or
  // MOTOROLA, which stores each 16-bit value big-endian): bare CD samples, read as a WAVE file's
  // data. A file that is a WAVE or FLAC file is read as one, whatever this says.
  enum class Raw { kNo, kLittleEndian, kBigEndian };
  Raw raw = Raw::kNo;
  // The sheet it was read for: the sheet's path, the line of its FILE command and the name
  // written there.
  std::string sheet;
  int sheetLine = 0;
  std::string sheetName;
  SheetName sheetNameFound = SheetName::kAsWritten;
};

// One examination at a time; an examiner serves one input after another, so that its buffers are
// made once for a run.
class Examiner {
 public:
  Examiner() = default;
  Examiner(const Examiner&) = delete;
  Examiner& operator=(const Examiner&) = delete;

  // Starts on `source`, whose first byte has not been read, reported as `path`: tells its kind by
  // its first bytes and reads a WAVE or FLAC file's headers, reading nothing twice, so that a
  // pipe serves as well as a file. False when it cannot be read as any kind; Report() then says
  // why (unreadable) and Scan() must not follow. `source` must stay open until Scan() is done.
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
  enum class Kind { kStream, kWave, kFlac };

  // Open()'s part for a FLAC file; `sheetBeside`: it is read for a sheet beside it, which wins
  // over its own.
  bool OpenFlac(bool sheetBeside);
  // Push every byte of a stream file, or the data of a WAVE file, or a FLAC file's samples,
  // until the end, a failure, or `stop` says true.
  void PushStream(StreamFinder& finder, const std::function<bool()>& stop);
  void PushWaveData(StreamFinder& finder, const std::function<bool()>& stop);
  void PushFlacSamples(StreamFinder& finder, const std::function<bool()>& stop);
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
  // For a FLAC file's decoded samples.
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

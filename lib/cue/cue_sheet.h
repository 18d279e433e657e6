// Cue sheets, the text that rippers write beside a disc image: parsed from text, no files, no
// printing. Names and titles are kept as the bytes the sheet holds (UTF-8 or the code page of
// the machine that wrote it), never re-encoded, so that a FILE name still finds its image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cue {

// Times on a disc are counted in frames (sectors) of 1/75 s: mm:ss:ff.
inline constexpr std::uint32_t kFramesPerSecond = 75;
// A frame of audio holds 588 CD samples of 4 bytes.
inline constexpr std::uint64_t kBytesPerFrame = 2352;

// A FILE line: the image that the indexes after it point into.
struct File {
  std::string name;  // as written, quotes removed
  // WAVE, BINARY, MOTOROLA, FLAC, AIFF, MP3, ...: as written, upper-cased. A raw file's byte
  // order is told here: BINARY samples are little-endian, MOTOROLA ones big-endian.
  std::string type;

  bool operator==(const File&) const = default;
};

struct Index {
  Index() = default;
  // So that {number, file, time} still reads as it did before `byte` was there.
  Index(int number, std::size_t file, std::uint32_t time,
        std::optional<std::uint64_t> byte = std::nullopt)
      : number(number), file(file), time(time), byte(byte) {}

  int number = 0;          // 0 (the pause before a track), 1 (its start), 2..99
  std::size_t file = 0;    // into CueSheet::files
  std::uint32_t time = 0;  // frames from the start of that file (whole frames, rounded down)
  // Where the sheet places it to the byte, counted from the first byte of the file's samples (a
  // WAVE file's data): a cdrdao .toc counts in samples and byte offsets, and its data tracks
  // in their own sector sizes. None in a cue sheet, whose positions are `time` frames of audio.
  std::optional<std::uint64_t> byte;

  bool operator==(const Index&) const = default;
  // The byte of the file's samples where it lies: `byte`, or `time` frames of 2352 bytes.
  std::uint64_t Byte() const { return byte ? *byte : time * kBytesPerFrame; }
};

struct Track {
  int number = 0;        // 1..99
  std::string type;      // AUDIO, MODE1/2352, ...: as written, upper-cased
  std::size_t file = 0;  // the file that holds its INDEX 01, into CueSheet::files
  std::string title;     // empty when the sheet gives none
  std::string performer;
  std::string songwriter;
  std::string isrc;
  std::vector<std::string> flags;  // DCP, 4CH, PRE, SCMS
  std::uint32_t pregap = 0;        // PREGAP frames: silence that no file holds
  std::uint32_t postgap = 0;       // POSTGAP frames
  // In the sheet's order: numbers rise one at a time from 0 or 1, and INDEX 01 is always there.
  // INDEX 00 may sit in the file before the track's own (a rip that keeps each pause with the
  // track before it).
  std::vector<Index> indexes;

  bool operator==(const Track&) const = default;
  bool IsAudio() const { return type == "AUDIO"; }
  // The INDEX 01 entry, where the track starts; every track of a parsed sheet has one.
  const Index& Start() const;
};

struct CueSheet {
  std::string title;  // the disc's, from before the first TRACK
  std::string performer;
  std::string songwriter;
  std::string catalog;
  std::vector<File> files;    // in the sheet's order
  std::vector<Track> tracks;  // at least one; numbers rising

  bool operator==(const CueSheet&) const = default;
};

// The start of a hidden track before track 1 (a programme in track 1's pregap, before its
// INDEX 01, that a player reaches only by rewinding from the start of track 1): track 1's
// INDEX 00 where it lies before its INDEX 01, in the same file or in an earlier one (a rip that
// keeps the pregap in a file of its own). Nothing when the first track has no INDEX 00, or its
// pregap is empty; a PREGAP of silence that no file holds is no hidden track.
std::optional<Index> HiddenTrackStart(const CueSheet& sheet);

// Why a sheet is refused.
enum class CueError {
  kUnknownCommand,     // a line that starts with no command a cue sheet has
  kMissingArgument,    // a command without what it needs
  kExtraArgument,      // more than a command takes
  kUnterminatedQuote,  // a quote that is never closed
  kTrackBeforeFile,    // TRACK with no FILE before it
  kOutsideTrack,       // INDEX, PREGAP, POSTGAP, FLAGS or ISRC before the first TRACK
  kTrackNumber,        // not 1..99, or not above the track before it
  kIndexNumber,        // not 0..99, or not one above the index before it
  kTime,               // not mm:ss:ff with ss below 60 and ff below 75
  kIndexBeforeLast,    // earlier in its file than the index before it
  kPregapAfterIndex,   // PREGAP after the track's first INDEX
  kNoIndex01,          // a track without INDEX 01 (named at its TRACK line)
  kNoTracks,           // the sheet holds no TRACK (named at line 0)
};

// Short words for a report ("INDEX before any TRACK", ...).
std::string_view Describe(CueError error);

// Either a sheet or the line (from 1; 0 for the sheet as a whole) and the reason it is refused;
// never a half-filled sheet.
struct CueResult {
  std::optional<CueSheet> sheet;
  int line = 0;
  CueError error = CueError::kNoTracks;  // meaningful only without a sheet
};

// Parses the text of a cue sheet: lines end in LF, CRLF or CR; a UTF-8 byte order mark at the
// start is skipped; commands are read in any case; REM and CDTEXTFILE lines are passed over.
// A quoted argument runs to the last quote on its line, so that a title holding quotes stays
// whole; TITLE, PERFORMER and SONGWRITER unquoted take the rest of the line.
CueResult ParseCueSheet(std::string_view text);

// The name of the file that a track is extracted to: "NN - TITLE.dts", or "NN.dts" without a
// title. Bytes that no file system takes in a name (/ \ : * ? " < > | and control bytes) become
// '_'; dots and spaces at either end of the title are dropped everywhere, not only where
// Windows drops them, so that the same disc gives the same names on every system; a long title
// is cut (before a UTF-8 sequence, never inside one) to keep the name within 255 bytes.
std::string TrackFileName(int number, std::string_view title);

}  // namespace cue

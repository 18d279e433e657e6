// cdrdao's table of contents (.toc), what `cdrdao read-cd` leaves beside the image it reads, as
// the same CueSheet that a cue sheet gives, so that its tracks lie over the images as a sheet's
// do. Pure: text in, a structure out.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cue_sheet.h"

namespace cue {

// A .toc file is told by its name's suffix (.toc, in any case) and then by its content, as a cue
// sheet is (see HasCueSuffix).
bool HasTocSuffix(std::string_view path);

// Whether `text` starts (after blanks and // comments) with a word a .toc file starts with
// (CD_DA, CD_ROM, CD_ROM_XA, CD_I, CATALOG, CD_TEXT, TRACK) and holds no byte 0.
bool LooksLikeTocFile(std::string_view text);

// Why a .toc file is refused.
enum class TocError {
  kUnknownWord,         // a word that a .toc file does not have there
  kMissingValue,        // a statement without what it needs (a name, a time, a mode)
  kUnterminatedString,  // a quote that is never closed on its line
  kNumber,              // a number too large for any disc
  kTime,                // not mm:ss:ff with ss below 60 and ff below 75
  kBrace,               // a { without its }, or a } without its {
  kTooManyTracks,       // more than 99
  kStartTwice,          // a second START or PREGAP in one track
  kPastTrackEnd,        // START or INDEX beyond the data the track's statements give (or an
                        // INDEX at its very start)
  kNoFileData,          // a track that no file holds (silence alone)
  kOutOfOrder,          // a track that starts earlier in its file than the one before it
  kNoTracks,            // the file holds no TRACK (named at line 0)
};

// Short words for a report ("a track that no file holds", ...).
std::string_view Describe(TocError error);

// Either a sheet or the line (from 1; 0 for the file as a whole) and the reason it is refused.
struct TocResult {
  std::optional<CueSheet> sheet;
  int line = 0;
  TocError error = TocError::kNoTracks;  // meaningful only without a sheet
  // With a sheet: for each of its files, the line of the first statement that names it.
  std::vector<int> fileLines;
};

// Reads a .toc file as cdrdao does (words as written, in capitals; // comments; strings with
// \" and \ooo escapes). The sheet it gives:
// - files: one for each name (and byte order) the FILE, AUDIOFILE and DATAFILE statements
//   name, in the order met. A name that ends in .wav (any case) is a WAVE file, as cdrdao
//   reads it; any other holds raw samples, big-endian (MOTOROLA), or little-endian (BINARY)
//   where the statement says SWAP, and a data track's sectors (BINARY);
// - tracks numbered from 1, typed as a cue sheet types them (AUDIO, MODE1/2048, MODE1/2352,
//   MODE2/2336, MODE2/2048, MODE2/2324, MODE2/2352), with ISRC, the flags DCP (COPY), PRE
//   (PRE_EMPHASIS) and 4CH (FOUR_CHANNEL_AUDIO), and the titles, performers and songwriters of
//   the CD_TEXT blocks of language 0 (else the first language given), made UTF-8 by
//   DecodeSheetText's rule (cdrdao writes them in Latin-1);
// - each track's INDEX 01 where its START says (or its start, without one), INDEX 00 at the
//   first byte a file holds before that, INDEX 02 and on where its INDEX statements say, each
//   with `byte` set: a FILE's start counts samples (or mm:ss:ff) from its #byte-offset, a
//   DATAFILE's bytes from its offset; `pregap` counts the frames of silence (PREGAP, SILENCE,
//   ZERO) that lie before INDEX 01. A START or INDEX in silence is placed at the next byte a
//   file holds.
// Never a half-filled sheet.
TocResult ParseTocFile(std::string_view text);

}  // namespace cue

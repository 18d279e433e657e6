// A sheet as dtscd reads it, a cue sheet or cdrdao's .toc: told from the other inputs by its name
// and its first bytes, parsed from its bytes, and its images found beside it through a question
// the caller answers (whether a name is there), so that nothing here opens a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cue_sheet.h"
#include "examine.h"
#include "file_report.h"

// An image that a sheet names, found.
struct SheetImage {
  std::size_t file = 0;  // into CueSheet::files
  int line = 0;          // of its FILE command
  std::string path;      // the file to read: the name, or the one found in its place
  SheetName found = SheetName::kAsWritten;
};

struct SheetInput {
  std::string path;                // of the sheet
  std::string folder;              // what stands before its name in `path` ("dir/", or "")
  cue::CueSheet sheet;             // parsed
  std::vector<SheetImage> images;  // those that hold a track (or the hidden one), in order, each
                                   // file once
};

// Whether anything stands under a name (a file, or something that is not one: reading it tells).
using NameIsThere = std::function<bool(const std::string& path)>;

// The most a sheet's file holds: one of a disc of 99 tracks with every CD-TEXT field is some
// 30 KiB, and anything longer is no sheet.
inline constexpr std::size_t kMaxSheetBytes = 1024 * 1024;

// Whether a file at `path` is told by its first bytes as a sheet: named .cue or .toc (in any
// case), as a stream, WAVE or FLAC file never is.
bool HasSheetSuffix(std::string_view path);

// Whether `head`, the first bytes of the file at `path` (which has a sheet's suffix; a few KiB
// are enough), begin a sheet's text: a cue sheet's first command (in UTF-8, UTF-16 or a code
// page), or a word that a .toc file starts with. What follows is not asked: a file that starts
// as a sheet is a sheet, and one that then holds a byte 0, or runs past kMaxSheetBytes, is
// refused as one (ReadSheetBytes), never read as a stream.
bool StartsAsSheet(std::string_view head, std::string_view path);

// Reads the whole of a sheet's file, `bytes`, the sheet at `path`, into `input`: a .toc file
// as cdrdao's (see cue::ParseTocFile), any other as a cue sheet in whichever encoding
// cue::DecodeSheetText tells. False with the reason in `error` (its line first, where it has
// one) when it is no sheet that can be used: a byte 0, more than kMaxSheetBytes, a line that
// does not parse, an image that is not there (see ReadSheet).
bool ReadSheetBytes(std::string_view bytes, const std::string& path, const NameIsThere& isThere,
                    SheetInput& input, std::string& error);

// Parses `text` (UTF-8: see cue::SheetText), the cue sheet at `path`, into `input`, and finds
// its images: each name relative to the sheet's folder (a name written on Windows, with \, read
// with / too; where the sheet was read in a code page, its own bytes of the name too); a name
// that is missing there may stand with .flac or .wav (either case) in place of its extension,
// as when a WAVE image was encoded to FLAC and the sheet kept. Several FILE commands that name
// one image (of one byte order) make it one image, read once, where their tracks follow each
// other in it. False with the reason in `error`, its line first, when the sheet cannot be used.
bool ReadSheet(std::string_view text, const std::string& path, const NameIsThere& isThere,
               SheetInput& input, std::string& error);

// Why the cue sheet `text` was refused, as `parsed` says: its line first ("line 7: INDEX before
// any TRACK").
std::string RefusalOf(std::string_view text, const cue::CueResult& parsed);

// The refused sheet's report: unreadable, for `error`.
FileReport RefusedSheet(const std::string& path, const std::string& error);

// How an image of the sheet is examined: read for the sheet, its samples bare where it is no
// WAVE or FLAC file (MOTOROLA ones big-endian).
ExamineAs ImageAs(const SheetInput& sheet, const SheetImage& image);

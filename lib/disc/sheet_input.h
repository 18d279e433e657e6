// A cue sheet as dtscd reads it: parsed from its text, and its images found beside it through a
// question the caller answers (whether a name is there), so that nothing here opens a file.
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
};

struct SheetInput {
  std::string path;                // of the sheet
  std::string folder;              // what stands before its name in `path` ("dir/", or "")
  cue::CueSheet sheet;             // parsed
  std::vector<SheetImage> images;  // those that hold a track (or the hidden one), in order
};

// Whether anything stands under a name (a file, or something that is not one: reading it tells).
using NameIsThere = std::function<bool(const std::string& path)>;

// Parses `text` (UTF-8: see cue::SheetText), the sheet at `path`, into `input`, and finds its
// images: each name relative to the sheet's folder (a name written on Windows, with \, read with
// / too); a name that is missing there may stand with .flac or .wav (either case) in place of its
// extension, as when a WAVE image was encoded to FLAC and the sheet kept. False with the reason
// in `error`, its line first, when the sheet cannot be used.
bool ReadSheet(std::string_view text, const std::string& path, const NameIsThere& isThere,
               SheetInput& input, std::string& error);

// The refused sheet's report: unreadable, for `error`.
FileReport RefusedSheet(const std::string& path, const std::string& error);

// How an image of the sheet is examined: read for the sheet, its samples bare where it is no
// WAVE or FLAC file (MOTOROLA ones big-endian).
ExamineAs ImageAs(const SheetInput& sheet, const SheetImage& image);

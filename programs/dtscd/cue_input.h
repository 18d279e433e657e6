// A cue sheet as dtscd reads it: told from the other inputs, parsed, its images found beside
// it, and each image scanned once with its frames sorted into the sheet's tracks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cue_sheet.h"
#include "input_file.h"
#include "survey.h"
#include "track_survey.h"

// A sheet is told by its name's suffix (.cue, in any case) and then by its content: a small
// text whose first command is one a sheet has. Content alone would not do: a stream file may
// start with any bytes (a tag that reads "TITLE ..."), and a stream, WAVE or FLAC file must
// never be taken for a sheet; the suffix alone would take a stream misnamed .cue for one. A
// file named .cue that is no sheet by content is read as any other file.
bool HasCueSuffix(std::string_view path);
// Whether `text` starts (after an optional UTF-8 byte order mark and blank lines) with a
// command of a cue sheet, and holds no byte 0.
bool LooksLikeCueSheet(std::string_view text);

// The text of a sheet as it is parsed: one that starts with a UTF-16 byte order mark (as some
// rippers write a sheet whose titles their code page lacks) in UTF-8; any other as it is. A
// unit that is not UTF-16 (a lone surrogate, an odd last byte) becomes U+FFFD.
std::string SheetText(std::string_view bytes);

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
  std::vector<SheetImage> images;  // those that hold a track, in order
};

enum class SheetRead {
  kNotASheet,  // read it as any other file
  kSheet,
  kRefused,  // a sheet, but it cannot be read: `error` says why (the line first)
};

// Reads the sheet at `path` into `input`, finding its images: each name relative to the sheet's
// folder; a name that is missing there may stand with .flac or .wav (either case) in place of
// its extension, as when a WAVE image was encoded to FLAC and the sheet kept.
SheetRead ReadSheet(const std::string& path, SheetInput& input, std::string& error);

// The refused sheet's report: unreadable, for `error`.
FileReport RefusedSheet(const std::string& path, const std::string& error);

// Opens and scans one image into `survey` and completes `report` (the image's, with the sheet's
// tracks in it). False when it cannot be read (`report` then says why). `stop` as ScanInput's.
bool ScanImage(
    const SheetInput& sheet, const SheetImage& image, InputFile& input, TrackSurvey& survey,
    bool convert, FileReport& report, const std::function<bool()>& stop = [] { return false; });

// For check: when `path` is a sheet, the report of each of its images (or of the sheet refused)
// goes to `each`, and true; false when it is no sheet.
bool CheckSheet(const std::string& path, InputFile& input,
                const std::function<void(const FileReport&)>& each);

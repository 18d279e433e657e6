// The sheet that an image of a whole disc holds of itself: a FLAC file's CUESHEET block (what
// `flac --cuesheet=` stores: tracks and indexes, no titles) or its CUESHEET tag (the text of a
// cue sheet, as foobar2000 writes it, titles and all), and WavPack's cuesheet tag. Pure: the
// reader gives the block and the tag's text, and this makes them one sheet of one file, the
// image itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cue_sheet.h"
#include "file_report.h"

struct ImageSheet {
  cue::CueSheet sheet;  // of one file, files[0]: the image itself
  OwnSheet from = OwnSheet::kNone;
};

// The image's own sheet: the tag (`tagFrom` says whose) where its text is a sheet whose tracks
// all lie in one file, since only it names the tracks; else the block; else nothing. A tag that
// is there but cannot be used leaves why in `refused` ("its CUESHEET tag cannot be read: line
// 3: ..."), whatever is used instead.
std::optional<ImageSheet> OwnSheetOf(const std::optional<cue::CueSheet>& block,
                                     std::string_view tag, OwnSheet tagFrom, std::string& refused);

// How a report names it: "its CUESHEET block", "its CUESHEET tag", "its cuesheet tag".
std::string OwnSheetName(OwnSheet from);

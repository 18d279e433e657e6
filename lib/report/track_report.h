// The lines and JSON members of a cue sheet's tracks in a report of its image.
#pragma once

#include <string>

#include "file_report.h"
#include "json_writer.h"

// What the report's line of the sheet read says: the sheet beside the image and the FILE it was
// read for (how that was found, and a sheet of its own passed over), or the sheet the file holds
// of itself; empty for a file read without a sheet.
std::string SheetLine(const FileReport& report);
// One line for each track: its title, where it starts and how long it is by the sheet, what
// the scan found in it, its problems and notes, each a labelled line of the report.
std::string TrackLines(const FileReport& report);
// The object of one track in the programmes array: a programme's members and the track's own.
void WriteTrackJson(JsonWriter& json, const FileReport& report, const SheetTrack& track,
                    std::size_t number);
// The sheet's members of an image's object (null for a file read without a sheet), and the sheet
// it holds of itself (own_sheet).
void WriteSheetJson(JsonWriter& json, const FileReport& report);

// The last line of a check of several files: whether the CD-ready tracks fit on a disc.
#pragma once

#include <string>

#include "album.h"
#include "json_writer.h"

// "total: 2 of 3 files CD-ready: 2 tracks take 0:21.467 with a 2 s pause before each; 73:38.533
// left on a 74-minute disc, 79:38.533 left on an 80-minute disc\n", or how much is too long for
// each; a warning past 99 tracks; with no CD-ready file, only that.
std::string AlbumLine(const Album& album);

// The same figures as the album member of check's JSON document, an object written into `json`:
// files, cd_ready_files, tracks, pause_seconds, seconds (the tracks in whole sectors with their
// pauses), seconds_left_74 and seconds_left_80 (below 0: too long by that much) and
// too_many_tracks.
void WriteAlbumJson(JsonWriter& json, const Album& album);

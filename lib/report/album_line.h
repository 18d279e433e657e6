// The last line of a check of several files: whether the CD-ready tracks fit on a disc.
#pragma once

#include <string>

#include "album.h"

// "total: 2 of 3 files CD-ready: 2 tracks take 0:21.467 with a 2 s pause before each; 73:38.533
// left on a 74-minute disc, 79:38.533 left on an 80-minute disc\n", or how much is too long for
// each; a warning past 99 tracks; with no CD-ready file, only that.
std::string AlbumLine(const Album& album);

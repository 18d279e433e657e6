// The rules that decide which problems keep a file off a CD.
#pragma once

#include <vector>

#include "file_report.h"
#include "survey.h"
#include "wave_format.h"

// The problems of one programme on its own: sample_rate, cd_rate, short.
std::vector<Problem> ProgrammeProblems(const Programme& programme);
// Those of a cue sheet's track: its programme's, but short by the sheet, whose length a burning
// program gives the track whatever of it the stream fills.
std::vector<Problem> TrackProblems(const SheetTrack& track);

// Whether a cue sheet's track is too short for a CD by its sheet (the hidden track before track 1
// never is).
bool IsShortTrack(const SheetTrack& track);

// Fills in `report.problems` from what it holds.
void FindProblems(FileReport& report);

// The problems of a cue sheet's `images`, each found by FindProblems: an image whose tracks hold no
// stream (a data track in a file of its own, music) beside images that hold one is a note of its
// tracks, not a problem. Where no image holds a stream, the sheet has none: no_stream stays.
void FindSheetProblems(std::vector<FileReport>& images);

// A WAVE format record that a CD carries: PCM, 2 channels, 44100 Hz, 16 bits.
bool IsCdFormat(const WaveFormat& format);

// dtscd extract of a cue sheet: a stream file for each track that holds a stream, or one file
// of them all joined.
#pragma once

#include <optional>
#include <string>

#include "extract_report.h"
#include "input.h"
#include "progress.h"

// Extracts the tracks of `sheet` (read by Input::OpenArgument): each to "NN - TITLE.dts" in the
// sheet's folder, or in `output` (a directory); with `join`, all of them to `output` or to the
// sheet's name with .dts in place of .cue; an `output` of "-" joins them to standard output. All
// outputs or none: they take their names once every track is written. The line of progress is
// kept up on `progress` while each image is read. What was done (a failure said already).
ExtractOutcome ExtractSheet(Input& in, const SheetInput& sheet,
                            const std::optional<std::string>& output, bool force, bool join,
                            ProgressLine& progress);

// The same for the file at `path`, open in `in`, which holds its own sheet (Input::OwnCueSheet):
// its tracks beside it, and joined to `path` with .dts after it.
ExtractOutcome ExtractOwnSheet(Input& in, const std::string& path,
                               const std::optional<std::string>& output, bool force, bool join,
                               ProgressLine& progress);

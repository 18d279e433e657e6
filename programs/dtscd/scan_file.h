// One file, opened by content and pushed through the scanner: the step that both verbs share.
#pragma once

#include <functional>
#include <string>

#include "input_file.h"
#include "survey.h"

// Opens `path` as a WAVE or a stream file into `input` and starts `report` on it. False when it
// cannot be read; `report` then holds the problem "unreadable" and its reason.
bool OpenInput(const std::string& path, InputFile& input, FileReport& report);

// Scans all of an opened `input` into `survey` and completes `report` (problems included).
// `convert`: whether the survey's frames need their 16be bytes. `stop` is asked after every
// piece scanned; when it says true the scan ends there.
void ScanInput(
    InputFile& input, Survey& survey, bool convert, FileReport& report,
    const std::function<bool()>& stop = [] { return false; });

// Both steps at once.
void ScanFile(const std::string& path, Survey& survey, bool convert, FileReport& report);

// One file, opened by content and pushed through the scanner: the step that both verbs share.
#pragma once

#include <functional>
#include <string>

#include "survey.h"

// Opens `path` as a WAVE or a stream file, scans all of it into `survey` and fills `report`
// (problems included). `convert`: whether the survey's frames need their 16be bytes. `stop` is
// asked after every piece scanned; when it says true the scan ends there. An unreadable file
// gives a report with the problem "unreadable" and its reason.
void ScanFile(
    const std::string& path, Survey& survey, bool convert, FileReport& report,
    const std::function<bool()>& stop = [] { return false; });

// The problem codes of a report, stable for scripts, and what each one tells the user to do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_report.h"
#include "foreign_format.h"

// "unreadable", "no_stream", "sample_rate", ... as the manual page lists them.
std::string_view ProblemCode(Problem problem);

// What is wrong with this file and what to do about it, in a sentence or two, with the file's
// own figures.
std::string ProblemAdvice(Problem problem, const FileReport& report);

// The warning that extract gives a file cut short, whose stream it writes only as far as the
// file goes; "" for a file that is whole.
std::string CutShortWarning(const FileReport& report);

// Why a format that dtscd does not read is not read, with the ffmpeg `command` that makes of it
// a file that it reads: "it is a Matroska file, which dtscd does not read; it may hold a DTS
// track: copy the track out (ffmpeg -i x.mkv -map 0:a:0 -c copy x.dts: ...)".
std::string ForeignFormatWords(const formats::ForeignFormat& format,
                               const std::vector<std::string>& command);

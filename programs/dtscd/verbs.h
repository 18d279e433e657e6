// The verbs of dtscd, each in a file of its own; dtscd.cpp holds the one table of them that
// dispatch, help and the usage text read.
#pragma once

#include <span>
#include <string_view>

// Each verb takes the arguments after its name and returns the exit status.
int RunCheck(std::span<const std::string_view> arguments);
int RunExtract(std::span<const std::string_view> arguments);

extern const char* const kCheckUsage;
extern const char* const kExtractUsage;

// The few calls that differ between operating systems. Everything else in the project is
// standard C++; paths are plain byte strings here (UTF-8 on Windows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// fopen() that takes any path the system allows. Returns null on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Moves to an absolute 64-bit offset. Returns false when the stream cannot seek.
bool SeekTo(std::FILE* file, std::uint64_t offset);

// Moves forward from the current position. Returns false when the stream cannot seek
// (a pipe, say); the caller then reads and discards instead.
bool SeekForward(std::FILE* file, std::uint64_t count);

// True when standard output is an interactive terminal, where the spinner must be flushed.
bool StdoutIsTerminal();

}  // namespace platform

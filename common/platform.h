// The few calls that differ between operating systems. Everything else in the project is
// standard C++; paths are plain byte strings here (UTF-8 on Windows).
#pragma once

#include <cstddef>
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

// Unbuffered files, for File's large blocks: the system's descriptor without a stdio buffer in
// between, which would copy every byte once more. -1 stands for no file.
using RawFile = int;

// Opens an existing file for reading. Returns -1 on failure.
RawFile OpenRawForReading(const std::string& path);
// Creates or empties a file for writing. Returns -1 on failure.
RawFile CreateRaw(const std::string& path);
// One read of up to `count` bytes: the count read, 0 at the end of the file, -1 on an error.
std::int64_t ReadRaw(RawFile file, void* destination, std::size_t count);
// One write of up to `count` bytes: the count written (possibly fewer), -1 on an error.
std::int64_t WriteRaw(RawFile file, const void* source, std::size_t count);
// Moves to an absolute 64-bit offset. False on an error.
bool SeekRaw(RawFile file, std::uint64_t offset);
// Moves forward from the current position. False when the file cannot seek (a pipe, say).
bool SeekRawForward(RawFile file, std::uint64_t count);
// False when the system reports an error (for a file written to, data may then be lost).
bool CloseRaw(RawFile file);

// Milliseconds on a monotonic clock from an arbitrary start, only a few milliseconds fine but
// a third of the cost of the precise one: the spinner reads it after every batch.
std::int64_t CoarseMonotonicMillis();

}  // namespace platform

// The RIFF chunk search and what wavunwrap makes of a file, worked out plainly on bytes in
// memory. The fuzzers hold the real code, which reads files through buffers and seeks, against
// these on every input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "test_files.h"

struct ReferenceChunk {
  std::uint32_t id = 0;
  std::uint64_t size = 0;        // as declared
  std::uint64_t dataOffset = 0;  // of the first data byte (for a RIFF chunk: of the form type)
};

// A read position in `file`, moved as our RIFF layer moves in a file of the same bytes. Moving
// past the end is allowed, as a seek is; nothing can be read there.
class ReferenceRiff {
 public:
  explicit ReferenceRiff(const Bytes& file) : file_(file) {}

  // The first top-level "RIFF" chunk of `formType`; other chunks are skipped. A RIFF chunk of
  // another form too small to hold its form type ends the search. Leaves the position after the
  // form type.
  std::optional<ReferenceChunk> DescendRiff(std::uint32_t formType);

  // The next chunk `id` inside `parent` (to the end of the file when the parent's size is 0 or
  // 0xFFFFFFFF), skipping others and their pad bytes. Leaves the position at its first data byte.
  std::optional<ReferenceChunk> DescendChunk(std::uint32_t id, const ReferenceChunk& parent);

  // Up to `count` bytes from the position; fewer at the end of the file.
  Bytes Read(std::uint64_t count);

  // Moves past the data and pad byte of `chunk`; false if the position is already beyond them.
  bool Ascend(const ReferenceChunk& chunk);

  std::uint64_t Position() const { return position_; }

 private:
  // The 8-byte header at the position, which then moves past it.
  std::optional<ReferenceChunk> Header();

  const Bytes& file_;
  std::uint64_t position_ = 0;
};

struct ReferenceUnwrap {
  std::string headerLine;  // the "WAV Header: ..." line
  Bytes stream;            // what the output file must hold
  bool oddData = false;    // the data ends in half a sample: "Bad nbread !" and status 1
};

// What wavunwrap must make of a file holding `file`; nothing when it must refuse to open it.
std::optional<ReferenceUnwrap> ReferenceUnwrapOf(const Bytes& file);

/*
 * Walks RIFF chunks by moving one position through bytes in memory, and unwraps a WAVE file on top
 * of that walk. ReferenceUnwrapOf finds the form, then fmt, then data, in that order; as the
 * position is never moved back, a data chunk ahead of fmt is not found. Any failed step yields no
 * result.
 */
#include "reference_riff.h"

#include <algorithm>

namespace {

// Little-endian. Does no range check: callers make sure that `width` bytes exist at `at`.
std::uint32_t Load(const Bytes& bytes, std::uint64_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// Puts the first character in the lowest byte, to match Load: "RIFF" gives 0x46464952.
std::uint32_t Id(const char (&code)[5]) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(code[i]);
  return value;
}

// In 64 bits, so 0xFFFFFFFF becomes 0x100000000 instead of wrapping to 0.
std::uint64_t Padded(std::uint64_t size) { return size + size % 2; }

}  // namespace

std::optional<ReferenceChunk> ReferenceRiff::Header() {
  // Also ends a search whose last skip went past the end.
  if (position_ + 8 > file_.size()) return std::nullopt;
  ReferenceChunk chunk;
  chunk.id = Load(file_, position_, 4);
  chunk.size = Load(file_, position_ + 4, 4);
  position_ += 8;
  chunk.dataOffset = position_;
  return chunk;
}

std::optional<ReferenceChunk> ReferenceRiff::DescendRiff(std::uint32_t formType) {
  for (;;) {
    const auto chunk = Header();
    if (!chunk) return std::nullopt;
    if (chunk->id == Id("RIFF")) {
      if (position_ + 4 > file_.size()) return std::nullopt;
      const std::uint32_t form = Load(file_, position_, 4);
      position_ += 4;
      if (form == formType) return chunk;
      if (chunk->size < 4) return std::nullopt;
      // The form type is already read and is part of the size; the check above keeps this from
      // going backwards.
      position_ += Padded(chunk->size) - 4;
    } else {
      position_ += Padded(chunk->size);
    }
  }
}

std::optional<ReferenceChunk> ReferenceRiff::DescendChunk(std::uint32_t id,
                                                          const ReferenceChunk& parent) {
  const bool bounded = parent.size != 0 && parent.size != 0xFFFFFFFF;
  for (;;) {
    // The whole header must fit. With data at 8 and size 28 the parent ends at 36, so a header
    // starting there is outside.
    if (bounded && position_ + 8 > parent.dataOffset + parent.size) return std::nullopt;
    const auto chunk = Header();
    if (!chunk) return std::nullopt;
    if (chunk->id == id) return chunk;
    position_ += Padded(chunk->size);
  }
}

Bytes ReferenceRiff::Read(std::uint64_t count) {
  // From beyond the end this reads nothing and leaves the position alone.
  const std::uint64_t begin = std::min<std::uint64_t>(position_, file_.size());
  const std::uint64_t end = std::min<std::uint64_t>(begin + count, file_.size());
  position_ += end - begin;
  return Bytes(file_.begin() + static_cast<std::ptrdiff_t>(begin),
               file_.begin() + static_cast<std::ptrdiff_t>(end));
}

bool ReferenceRiff::Ascend(const ReferenceChunk& chunk) {
  const std::uint64_t end = chunk.dataOffset + Padded(chunk.size);
  if (position_ > end) return false;
  position_ = end;
  return true;
}

std::optional<ReferenceUnwrap> ReferenceUnwrapOf(const Bytes& file) {
  ReferenceRiff riff(file);
  const auto wave = riff.DescendRiff(Id("WAVE"));
  if (!wave) return std::nullopt;
  const auto fmt = riff.DescendChunk(Id("fmt "), *wave);
  if (!fmt) return std::nullopt;
  Bytes record = riff.Read(std::min<std::uint64_t>(fmt->size, 18));
  if (record.size() != std::min<std::uint64_t>(fmt->size, 18)) return std::nullopt;
  // Cannot fail, as no more than the chunk's size was read; it skips what lies beyond 18 bytes.
  riff.Ascend(*fmt);
  const auto data = riff.DescendChunk(Id("data"), *wave);
  if (!data) return std::nullopt;

  ReferenceUnwrap result;
  record.resize(18);  // fields that the record does not reach read 0
  result.headerLine = "WAV Header: " + std::to_string(Load(record, 2, 2)) + " channels " +
                      std::to_string(Load(record, 4, 4)) + " Hz " +
                      std::to_string(Load(record, 14, 2)) + " bits\n";
  const Bytes samples = riff.Read(data->size);
  result.oddData = samples.size() % 2 != 0;
  // Bits 13 to 0 of every little-endian sample, one bit at a time, whole bytes only.
  std::uint32_t byte = 0;
  int bits = 0;
  // Leaves out a final half sample. Four samples give 7 bytes; bits short of a byte are dropped.
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const std::uint32_t sample = Load(samples, i, 2);
    for (int b = 13; b >= 0; --b) {
      byte = byte << 1 | ((sample >> b) & 1);
      if (++bits == 8) {
        result.stream.push_back(static_cast<std::uint8_t>(byte));
        byte = 0;
        bits = 0;
      }
    }
  }
  return result;
}

#pragma once

#include <cstddef>
#include <cstdint>

// Packs bits 13 to 0 of every sample back to back into bytes, most significant bit first. The
// byte being filled carries over from one call to the next, so blocks join without a seam; a
// last byte that is never filled is never written.
class WordPacker {
 public:
  // Room that Pack() needs for `sampleCount` samples.
  static constexpr std::size_t MaxBytes(std::size_t sampleCount) {
    return sampleCount * 14 / 8 + 1;
  }

  virtual ~WordPacker() = default;

  // Packs `sampleCount` samples and stores the bytes they complete at `out`
  // (MaxBytes(sampleCount) of room). Returns how many bytes were stored.
  std::size_t Pack(const std::int16_t* samples, std::size_t sampleCount, std::uint8_t* out);

  std::uint8_t pendingByte = 0;  // the output byte being filled
  std::int32_t bitPosition = 7;  // where its next bit goes: 7 (most significant) down to 0

 private:
  std::size_t PackOne(std::int16_t sample, std::uint8_t* out);
};

class File;

// Packs `sampleCount` samples (any number) with `packer`, which carries the unfinished byte from
// one call to the next, and appends the bytes to `out`; a failed write shows in out.Failed().
// A run owns its packer, so that every run starts a stream of its own on a byte boundary.
void PackWords(WordPacker& packer, const std::int16_t* samples, std::size_t sampleCount, File& out);

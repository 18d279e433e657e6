#include "pack_words.h"

#include <algorithm>

#include "carriage.h"
#include "file.h"

std::size_t WordPacker::PackOne(std::int16_t sample, std::uint8_t* out) {
  std::size_t stored = 0;
  const auto bits = static_cast<std::uint16_t>(sample);
  for (int b = carriage::kWordBits - 1; b >= 0; --b) {
    if (((bits >> b) & 1) != 0)
      pendingByte = static_cast<std::uint8_t>(pendingByte | 1 << bitPosition);
    if (--bitPosition < 0) {
      out[stored++] = pendingByte;
      pendingByte = 0;
      bitPosition = 7;
    }
  }
  return stored;
}

std::size_t WordPacker::Pack(const std::int16_t* samples, std::size_t sampleCount,
                             std::uint8_t* out) {
  std::size_t stored = 0;
  std::size_t i = 0;
  // Every sample moves the bit position by 6 modulo 8, so at most three samples bring a carried
  // byte back to a byte boundary, where whole groups can be packed at once.
  for (; i < sampleCount && bitPosition != 7; ++i) stored += PackOne(samples[i], out + stored);
  const std::size_t groups = (sampleCount - i) / carriage::kGroupSamples;
  carriage::PackGroups(samples + i, groups, out + stored);
  stored += groups * carriage::kGroupBytes;
  i += groups * carriage::kGroupSamples;
  for (; i < sampleCount; ++i) stored += PackOne(samples[i], out + stored);
  return stored;
}

void PackWords(WordPacker& packer, const std::int16_t* samples, std::size_t sampleCount,
               File& out) {
  // The bytes are packed straight into the file's buffer, which saves copying them there.
  constexpr std::size_t kChunk = 1024;
  for (std::size_t done = 0; done < sampleCount; done += kChunk) {
    const std::size_t n = std::min(kChunk, sampleCount - done);
    std::uint8_t* room = out.WriteSpace(WordPacker::MaxBytes(n));
    if (room == nullptr) return;  // the file has failed, which out.Failed() shows
    out.Commit(packer.Pack(samples + done, n, room));
  }
}

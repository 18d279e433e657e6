/*
 * Converts between packed 14-bit words and 16-bit samples, gathering each group's 56 bits in a
 * 64-bit integer with the first byte or sample highest.
 */
#include "carriage.h"

namespace carriage {

void UnpackGroups(const std::uint8_t* stream, std::size_t groups, std::int16_t* samples) {
  for (std::size_t g = 0; g < groups; ++g, stream += kGroupBytes, samples += kGroupSamples) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kGroupBytes; ++i) bits = bits << 8 | stream[i];
    // The four words start at bits 42, 28, 14 and 0; WidenWord masks away the earlier words still
    // above each.
    samples[0] = WidenWord(static_cast<std::uint32_t>(bits >> 42));
    samples[1] = WidenWord(static_cast<std::uint32_t>(bits >> 28));
    samples[2] = WidenWord(static_cast<std::uint32_t>(bits >> 14));
    samples[3] = WidenWord(static_cast<std::uint32_t>(bits));
  }
}

void PackGroups(const std::int16_t* samples, std::size_t groups, std::uint8_t* stream) {
  for (std::size_t g = 0; g < groups; ++g, stream += kGroupBytes, samples += kGroupSamples) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kGroupSamples; ++i) {
      // Without the mask, the sign copies in bits 15 and 14 would overwrite the previous word: -1
      // must add 0x3FFF, not 0xFFFF.
      bits = bits << kWordBits | (static_cast<std::uint16_t>(samples[i]) & 0x3FFFu);
    }
    for (std::size_t i = 0; i < kGroupBytes; ++i) {
      stream[i] = static_cast<std::uint8_t>(bits >> (8 * (kGroupBytes - 1 - i)));
    }
  }
}

}  // namespace carriage

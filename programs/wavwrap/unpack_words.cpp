#include "unpack_words.h"

#include <algorithm>

#include "carriage.h"

int UnpackWords(std::int16_t* samples, int sampleCount, BitStreamReader& reader) {
  int filled = 0;
  try {
    while (filled < sampleCount) {
      // Whole groups straight from the reader's buffer while it sits on a byte boundary...
      const std::uint8_t* bytes = nullptr;
      const std::size_t groups =
          std::min(reader.AlignedBytes(bytes) / carriage::kGroupBytes,
                   static_cast<std::size_t>(sampleCount - filled) / carriage::kGroupSamples);
      if (groups > 0) {
        carriage::UnpackGroups(bytes, groups, samples + filled);
        reader.ConsumeBytes(groups * carriage::kGroupBytes);
        filled += static_cast<int>(groups * carriage::kGroupSamples);
        continue;
      }
      // ...and bit by bit across refills, off a byte boundary, and for the last words.
      samples[filled] =
          carriage::WidenWord(static_cast<std::uint32_t>(reader.ReadBits(carriage::kWordBits)));
      ++filled;
    }
  } catch (const EOFBSException&) {
    // The end of the stream: the word in progress is dropped.
  }
  return filled;
}

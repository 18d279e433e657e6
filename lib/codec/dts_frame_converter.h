// A found stream's frames turned into the 16be form, for the scanner's extraction: a 16be frame
// as it stands, a 16le one with its bytes swapped, and a 14-bit one through the carriage kernels,
// which pack many words at once, from a frame's first word as far as the input goes, so that the
// frames that follow are taken from what they packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dts_scanner.h"

namespace dts::detail {

class FrameConverter {
 public:
  // The frame of `frameBytes` bytes that starts `bit` bits into the unit at `p`, which is
  // `offset` bytes into the input and has `left` bytes of it from there on, in the 16be form.
  // Valid until the next call. Every call gives the same `form`, and frames in input order.
  std::span<const std::uint8_t> Convert(Form form, const std::uint8_t* p, std::uint64_t offset,
                                        std::uint64_t left, int bit, std::uint32_t frameBytes) {
    if (form == Form::k16be) return {p, frameBytes};
    if (form == Form::k16le) return Swapped(p, bit, frameBytes);
    return Unpacked(form, p, offset, left, bit, frameBytes);
  }

 private:
  std::span<const std::uint8_t> Swapped(const std::uint8_t* p, int bit, std::uint32_t frameBytes);
  std::span<const std::uint8_t> Unpacked(Form form, const std::uint8_t* p, std::uint64_t offset,
                                         std::uint64_t left, int bit, std::uint32_t frameBytes);
  void PackWords(Form form, const std::uint8_t* p, std::size_t words);

  // `packed` holds the stream bits of `packedWords` 14-bit words from input offset
  // `packedOffset` on.
  std::uint64_t packedOffset_ = 0;
  std::uint64_t packedWords_ = 0;
  std::vector<std::uint8_t> packed_;
  std::vector<std::int16_t> samples_;    // words on their way to the kernels
  std::vector<std::uint8_t> converted_;  // the frame handed over, where it is not in place
};

}  // namespace dts::detail

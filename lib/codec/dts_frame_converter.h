// A found stream's frames turned into the 16be form, for the scanner's extraction: a 16be frame
// as it stands, a 16le one with its bytes swapped, and a 14-bit one through the carriage kernels.
// The bytes go where the caller asks (an output's buffer, so that a frame is never copied after
// it is made), or into the converter's own buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dts_scanner.h"

namespace dts::detail {

class FrameConverter {
 public:
  // The bytes that converting a frame of `frameBytes` bytes, starting `bit` bits into its first
  // unit, may write into a room given to Convert(): more than the frame, for the kernels' whole
  // groups and wide stores.
  static std::size_t RoomFor(Form form, int bit, std::uint32_t frameBytes);
  // Whether such a frame is made in a room given to Convert(): a 16le frame, and a 14-bit one on
  // the word grid. A 16be frame stays where it stands, and one off the grid lies where its block
  // was packed.
  static bool MadeInRoom(Form form, int bit) {
    return form == Form::k16le || (IsFourteenBit(form) && bit == 0);
  }

  // The frame of `frameBytes` bytes that starts `bit` bits into the unit at `p`, which is
  // `offset` bytes into the input, with `before` bytes of it before and `left` from there on
  // at hand, in the 16be form:
  // made in `room` (RoomFor() bytes) when it is not null, else in the converter's own buffer;
  // valid until the next call. Every call gives the same `form`, and frames in input order. A
  // 16be frame is returned where it stands, and a 14-bit one off the word grid mostly where the
  // converter packed it (see Unpacked).
  std::span<const std::uint8_t> Convert(Form form, const std::uint8_t* p, std::uint64_t offset,
                                        std::uint64_t before, std::uint64_t left, int bit,
                                        std::uint32_t frameBytes, std::uint8_t* room);

 private:
  std::uint8_t* Out(std::uint8_t* room, std::size_t size);
  static void Swapped(const std::uint8_t* p, int bit, std::uint32_t frameBytes, std::uint8_t* out);
  std::span<const std::uint8_t> Unpacked(Form form, const std::uint8_t* p, std::uint64_t offset,
                                         std::uint64_t before, std::uint64_t left, int bit,
                                         std::uint32_t frameBytes, std::uint8_t* out);
  // Packs `groups` groups of 4 words from `p` (which has `words` of them) into `out`, as the
  // stream bits from the start of `p`'s first word; missing words count as 0.
  void PackWords(Form form, const std::uint8_t* p, std::size_t words, std::size_t groups,
                 std::uint8_t* out);

  std::vector<std::int16_t> samples_;  // words on their way to the kernels
  // `packed_` holds the stream bits of `packedWords_` 14-bit words from input offset
  // `packedOffset_` on (frames off the word grid).
  std::uint64_t packedOffset_ = 0;
  std::uint64_t packedWords_ = 0;
  std::vector<std::uint8_t> packed_;
  std::vector<std::uint8_t> converted_;  // the frame handed over, where no room was given
};

}  // namespace dts::detail

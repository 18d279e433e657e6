#include "dts_frame_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "byte_order.h"
#include "carriage.h"

namespace dts::detail {

namespace {

// Words packed at once for frames off the word grid (32 KiB of input), and never fewer than a
// frame takes.
constexpr std::uint64_t kPackWords = 16 * 1024;

// Bytes after packed groups that a frame's shift into place reads (a 64-bit load past the last
// byte), and room after a frame that its last wide store may write.
constexpr std::size_t kSpare = 16;

// Groups of 4 words that hold a 14-bit frame of `frameBytes` bytes from `bit` bits into its
// first word on.
std::size_t GroupsOf(int bit, std::uint32_t frameBytes) {
  const std::uint64_t words = (static_cast<std::uint64_t>(bit) + 8ULL * frameBytes + 13) / 14;
  return static_cast<std::size_t>((words + carriage::kGroupSamples - 1) / carriage::kGroupSamples);
}

}  // namespace

std::size_t FrameConverter::RoomFor(Form form, int bit, std::uint32_t frameBytes) {
  if (!IsFourteenBit(form)) return frameBytes;
  return std::max<std::size_t>(GroupsOf(bit, frameBytes) * carriage::kGroupBytes, frameBytes) +
         kSpare;
}

std::span<const std::uint8_t> FrameConverter::Convert(Form form, const std::uint8_t* p,
                                                      std::uint64_t offset, std::uint64_t before,
                                                      std::uint64_t left, int bit,
                                                      std::uint32_t frameBytes,
                                                      std::uint8_t* room) {
  if (form == Form::k16be) return {p, frameBytes};
  std::uint8_t* const out = Out(room, RoomFor(form, bit, frameBytes));
  if (form == Form::k16le) {
    Swapped(p, bit, frameBytes, out);
    return {out, frameBytes};
  }
  return Unpacked(form, p, offset, before, left, bit, frameBytes, out);
}

// The room given, or the converter's own buffer, which only grows: resize() would clear what it
// adds, and every byte of it is written before it is read.
std::uint8_t* FrameConverter::Out(std::uint8_t* room, std::size_t size) {
  if (room != nullptr) return room;
  if (converted_.size() < size) converted_.resize(size);
  return converted_.data();
}

void FrameConverter::Swapped(const std::uint8_t* p, int bit, std::uint32_t frameBytes,
                             std::uint8_t* out) {
  if (bit == 0) {  // whole words, swapped, four at a time
    std::size_t k = 0;
    for (; k + 8 <= frameBytes; k += 8) {
      std::uint64_t v = 0;
      std::memcpy(&v, p + k, sizeof v);
      v = (v & 0x00FF00FF00FF00FFULL) << 8 | (v >> 8 & 0x00FF00FF00FF00FFULL);
      std::memcpy(out + k, &v, sizeof v);
    }
    for (; k < frameBytes; ++k) out[k] = p[k ^ 1];
  } else {
    for (std::size_t k = 0; k < frameBytes; ++k) out[k] = p[(1 + k) ^ 1];
  }
}

// A frame on the word grid is packed from its first word on, straight where it goes. Frames off
// it are taken from a block of many words packed at once, from a frame's first word as far as
// the input goes: frames are whole bytes, so in those packed bits each frame that follows starts
// on a byte wherever it starts in its word, and is handed over where it lies. (Packed from its
// own first word, each would need its bits shifted into place, which took 1.7 times as long.)
std::span<const std::uint8_t> FrameConverter::Unpacked(Form form, const std::uint8_t* p,
                                                       std::uint64_t offset, std::uint64_t before,
                                                       std::uint64_t left, int bit,
                                                       std::uint32_t frameBytes,
                                                       std::uint8_t* out) {
  const auto words = static_cast<std::size_t>(left / 2);
  if (bit == 0) {
    PackWords(form, p, words, GroupsOf(0, frameBytes), out);
    return {out, frameBytes};
  }
  const std::uint64_t frameBits = static_cast<std::uint64_t>(bit) + 8ULL * frameBytes;
  const std::uint64_t at = offset - packedOffset_;
  if (packedWords_ == 0 || offset < packedOffset_ || at % 2 != 0 ||
      at / 2 * 14 + frameBits > 14 * packedWords_) {
    // From up to 3 words before the frame, where they are in the input, so that the frame, and
    // with it those that follow, start on a byte of the packed bits: 14 x 4 bits are 7 bytes.
    std::uint64_t lead = 0;
    while (lead < 4 && (14 * lead + static_cast<std::uint64_t>(bit)) % 8 != 0) ++lead;
    if (lead == 4 || 2 * lead > before) lead = 0;
    const std::uint64_t frameWords = (frameBits + 13) / 14 + lead;
    const std::uint64_t block =
        std::max(frameWords, std::min<std::uint64_t>(words + lead, kPackWords));
    const auto groups =
        static_cast<std::size_t>((block + carriage::kGroupSamples - 1) / carriage::kGroupSamples);
    const std::size_t size = groups * carriage::kGroupBytes + kSpare;
    if (packed_.size() < size) packed_.resize(size);
    PackWords(form, p - 2 * lead, static_cast<std::size_t>(words + lead), groups, packed_.data());
    std::memset(packed_.data() + size - kSpare, 0, kSpare);
    packedOffset_ = offset - 2 * lead;
    packedWords_ = block;
  }
  const std::uint64_t startBit =
      (offset - packedOffset_) / 2 * 14 + static_cast<std::uint64_t>(bit);
  const std::uint8_t* from = packed_.data() + startBit / 8;
  const auto shift = static_cast<unsigned>(startBit % 8);
  if (shift == 0) return {from, frameBytes};
  for (std::size_t k = 0; k < frameBytes; k += 8) {
    const std::uint64_t v = codec::LoadBigEndian64(from + k) << shift | from[k + 8] >> (8 - shift);
    codec::StoreBigEndian64(out + k, v);
  }
  return {out, frameBytes};
}

void FrameConverter::PackWords(Form form, const std::uint8_t* p, std::size_t words,
                               std::size_t groups, std::uint8_t* out) {
  // The words of a 14le stream are this machine's samples as they stand, when it is little-endian
  // and they are aligned: the kernels then take the whole groups straight from the input, which
  // saves an extraction a copy of every byte; only the last words are copied.
  std::size_t direct = 0;
  if (form == Form::k14le && std::endian::native == std::endian::little &&
      reinterpret_cast<std::uintptr_t>(p) % alignof(std::int16_t) == 0) {
    direct = std::min(groups, words / carriage::kGroupSamples);
    carriage::PackGroups(reinterpret_cast<const std::int16_t*>(p), direct, out);
  }
  if (direct == groups) return;
  const std::size_t done = direct * carriage::kGroupSamples;
  const std::size_t count = (groups - direct) * carriage::kGroupSamples;
  const std::size_t have = std::min(words - std::min(words, done), count);
  if (samples_.size() < count) samples_.resize(count);
  std::int16_t* const samples = samples_.data();
  std::memcpy(samples, p + 2 * done, have * 2);
  std::fill(samples + have, samples + count, 0);
  if ((form == Form::k14be) == (std::endian::native == std::endian::little)) {
    codec::SwapSampleBytes(samples, have);
  }
  carriage::PackGroups(samples, groups - direct, out + direct * carriage::kGroupBytes);
}

}  // namespace dts::detail

#include "dts_frame_converter.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "carriage.h"

namespace dts::detail {

namespace {

// Words packed at once (32 KiB of input), and never fewer than a frame takes.
constexpr std::uint64_t kPackWords = 16 * 1024;

// Room for `count` elements in `v`, which only grows: resize() would clear what it adds on every
// call that asks for more than the last, and every byte of it is written before it is read.
template <typename T>
T* Room(std::vector<T>& v, std::size_t count) {
  if (v.size() < count) v.resize(count);
  return v.data();
}

}  // namespace

std::span<const std::uint8_t> FrameConverter::Swapped(const std::uint8_t* p, int bit,
                                                      std::uint32_t frameBytes) {
  std::uint8_t* const out = Room(converted_, frameBytes);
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
  return {out, frameBytes};
}

// Frames are whole bytes, so in the packed bits each starts on a byte wherever it starts in its
// word.
std::span<const std::uint8_t> FrameConverter::Unpacked(Form form, const std::uint8_t* p,
                                                       std::uint64_t offset, std::uint64_t left,
                                                       int bit, std::uint32_t frameBytes) {
  const std::uint64_t frameBits = static_cast<std::uint64_t>(bit) + 8ULL * frameBytes;
  const std::uint64_t at = offset - packedOffset_;
  if (packedWords_ == 0 || offset < packedOffset_ || at % 2 != 0 ||
      at / 2 * 14 + frameBits > 14 * packedWords_) {
    const std::uint64_t frameWords = (frameBits + 13) / 14;
    const std::uint64_t words = std::max(frameWords, std::min<std::uint64_t>(left / 2, kPackWords));
    PackWords(form, p, static_cast<std::size_t>(words));
    packedOffset_ = offset;
    packedWords_ = words;
  }
  const std::uint64_t startBit =
      (offset - packedOffset_) / 2 * 14 + static_cast<std::uint64_t>(bit);
  const std::uint8_t* from = packed_.data() + startBit / 8;
  const auto shift = static_cast<unsigned>(startBit % 8);
  if (shift == 0) return {from, frameBytes};
  Room(converted_, frameBytes + 8);
  for (std::size_t k = 0; k < frameBytes; k += 8) {
    const std::uint64_t v = codec::LoadBigEndian64(from + k) << shift | from[k + 8] >> (8 - shift);
    codec::StoreBigEndian64(converted_.data() + k, v);
  }
  return {converted_.data(), frameBytes};
}

// Packs `words` 14-bit words from `p` into `packed_`, as the stream bits from the start of `p`'s
// first word, with spare zero bytes after them.
void FrameConverter::PackWords(Form form, const std::uint8_t* p, std::size_t words) {
  const std::size_t groups = (words + carriage::kGroupSamples - 1) / carriage::kGroupSamples;
  const std::size_t packedBytes = groups * carriage::kGroupBytes + 8;
  std::uint8_t* const packed = Room(packed_, packedBytes);
  // The words of a 14le stream are this machine's samples as they stand, when it is little-endian
  // and they are aligned: the kernels then take the whole groups straight from the input, which
  // saves an extraction a copy of every byte; only the last words are copied.
  std::size_t direct = 0;
  if (form == Form::k14le && std::endian::native == std::endian::little &&
      reinterpret_cast<std::uintptr_t>(p) % alignof(std::int16_t) == 0) {
    direct = words / carriage::kGroupSamples;
    carriage::PackGroups(reinterpret_cast<const std::int16_t*>(p), direct, packed);
  }
  const std::size_t done = direct * carriage::kGroupSamples;
  if (done < words) {
    const std::size_t count = (groups - direct) * carriage::kGroupSamples;
    std::int16_t* const samples = Room(samples_, count);
    std::memcpy(samples, p + 2 * done, (words - done) * 2);
    std::fill(samples + (words - done), samples + count, 0);
    if ((form == Form::k14be) == (std::endian::native == std::endian::little)) {
      codec::SwapSampleBytes(samples, words - done);
    }
    carriage::PackGroups(samples, groups - direct, packed + direct * carriage::kGroupBytes);
  }
  std::fill(packed + packedBytes - 8, packed + packedBytes, 0);
}

}  // namespace dts::detail

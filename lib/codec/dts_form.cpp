#include "dts_form.h"

#include <array>

#include "byte_order.h"

namespace dts::detail {

namespace {

// Copies `count` bytes of the 16be form out of the units from `p` on, starting `bit` bits into
// the first unit. Reads the units that hold those bits and no others.
void ExtractBits(Form form, const std::uint8_t* p, int bit, std::size_t count, std::uint8_t* out) {
  const Layout layout = LayoutOf(form);
  std::uint64_t acc = UnitValue(form, p);
  int have = layout.unitBits - bit;
  acc &= (std::uint64_t{1} << have) - 1;
  p += layout.unitBytes;
  for (std::size_t k = 0; k < count; ++k) {
    while (have < 8) {
      acc = acc << layout.unitBits | UnitValue(form, p);
      p += layout.unitBytes;
      have += layout.unitBits;
    }
    have -= 8;
    out[k] = static_cast<std::uint8_t>(acc >> have);
    acc &= (std::uint64_t{1} << have) - 1;
  }
}

}  // namespace

std::optional<ExtensionHeader> ExtensionAt(Form form, const std::uint8_t* p, int bit) {
  if (form == Form::k16be) return ParseExtensionHeader({p, kExtensionHeaderBytes});
  std::array<std::uint8_t, kExtensionHeaderBytes> bytes{};
  if (form == Form::k16le && bit == 0) {
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = p[k ^ 1];
  } else {
    ExtractBits(form, p, bit, bytes.size(), bytes.data());
  }
  return ParseExtensionHeader(bytes);
}

HeaderResult HeaderAt(Form form, const std::uint8_t* p, int bit) {
  if (form == Form::k16be) return ParseCoreHeader({p, kCoreHeaderBytes});
  std::array<std::uint8_t, kCoreHeaderBytes> bytes{};
  if (!IsFourteenBit(form)) {
    if (bit == 0) {
      for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = p[k ^ 1];
    } else {
      ExtractBits(form, p, bit, bytes.size(), bytes.data());
    }
    return ParseCoreHeader(bytes);
  }
  // The search asks the same of a stream's first frame.
  for (int i = 0; i < (bit + 32 + 13) / 14; ++i) {
    if (!IsCarriageWord(form, p + 2 * i)) return HeaderResult{std::nullopt, HeaderError::kNoSync};
  }
  // The header's 88 bits lie in 7 or 8 words (112 bits: words 0..3 in `a`, 4..7 in `b`); a check
  // reads one per frame, so they are moved into place with 64-bit shifts rather than bit by bit.
  const int words = (bit + 8 * static_cast<int>(kCoreHeaderBytes) + 13) / 14;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t word = i < words ? UnitValue(form, p + 2 * i) : 0;
    (i < 4 ? a : b) = (i < 4 ? a : b) << 14 | word;
  }
  const std::uint64_t high = a << 8 | b >> 48;  // bits 0..63
  const std::uint64_t low = b << 16;            // bits 64..111
  const std::uint64_t first = bit == 0 ? high : high << bit | low >> (64 - bit);
  const std::uint64_t rest = low << bit;
  codec::StoreBigEndian64(bytes.data(), first);
  for (std::size_t i = 8; i < kCoreHeaderBytes; ++i) {
    bytes[i] = static_cast<std::uint8_t>(rest >> (64 - 8 * (i - 7)));
  }
  return ParseCoreHeader(bytes);
}

}  // namespace dts::detail

#include "dts_header_cache.h"

#include <algorithm>

namespace dts::detail {

const HeaderResult HeaderCacheEntries::kNotCarriage{std::nullopt, HeaderError::kNoSync};

// The mask keeps the bits of the span's bytes that belong to the header: of the last unit, the
// first `used` stream bits (and in a 14-bit form bits 15 and 14, which say whether it is a
// carriage word); of the first, all but the first `bit`, which end the frame before. Bytes past
// the span are masked out.
void HeaderCacheEntries::Prepare(Entry& entry, Form form, int bit) {
  const Layout layout = LayoutOf(form);
  const auto span = static_cast<std::size_t>(HeaderSpan(form, bit));
  std::array<std::uint8_t, sizeof(Key)> bytes{};
  std::fill_n(bytes.begin(), std::min(span, bytes.size()), std::uint8_t{0xFF});
  const int used = bit + 8 * static_cast<int>(kCoreHeaderBytes) -
                   layout.unitBits * (static_cast<int>(span) / layout.unitBytes - 1);
  const bool bigEndian = form == Form::k14be || form == Form::k16be;
  const auto keep = [&](std::size_t at, unsigned mask) {
    bytes[at] &= static_cast<std::uint8_t>(bigEndian ? mask >> 8 : mask);
    bytes[at + 1] &= static_cast<std::uint8_t>(bigEndian ? mask : mask >> 8);
  };
  keep(span - 2, 0xFFFFU << (layout.unitBits - used));
  if (bit != 0) keep(0, (1U << (layout.unitBits - bit)) - 1);
  std::memcpy(entry.mask.data(), bytes.data(), bytes.size());
  entry.span = span;
  entry.firstWordShared = IsFourteenBit(form) && bit != 0;
  entry.prepared = true;
}

void HeaderCacheEntries::Read(Entry& entry, Form form, const std::uint8_t* p, int bit,
                              const Key& key) {
  entry.read = true;
  entry.key = key;
  entry.result = HeaderAt(form, p, bit);
}

}  // namespace dts::detail

#include "dts_sync_search_simd128.h"

#if CODEC_WASM_SIMD128
#include <wasm_simd128.h>

namespace dts::detail {

namespace {

// The test on the 16 positions from `p`.
inline std::uint64_t MaybeSyncStarts16(const std::uint8_t* p) {
  const v128_t a = wasm_v128_load(p);
  const v128_t b = wasm_v128_load(p + 1);
  const v128_t ones = wasm_i8x16_eq(wasm_v128_or(a, b), wasm_i8x16_splat(-1));
  const v128_t x = wasm_v128_xor(a, b);
  const v128_t apart = wasm_v128_or(wasm_i8x16_eq(x, wasm_i8x16_splat(static_cast<char>(0x81))),
                                    wasm_i8x16_eq(x, wasm_i8x16_splat(static_cast<char>(0xE0))));
  return wasm_i8x16_bitmask(wasm_v128_and(ones, apart));
}

}  // namespace

std::uint64_t MaybeSyncStarts64(const std::uint8_t* p) {
  return MaybeSyncStarts16(p) | MaybeSyncStarts16(p + 16) << 16 | MaybeSyncStarts16(p + 32) << 32 |
         MaybeSyncStarts16(p + 48) << 48;
}

}  // namespace dts::detail
#endif

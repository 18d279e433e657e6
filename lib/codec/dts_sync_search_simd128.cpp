#include "dts_sync_search_simd128.h"

#if CODEC_WASM_SIMD128
#include <wasm_simd128.h>

#include <bit>

namespace dts::detail {

namespace {

// Positions among 16 from `p` that pass the test.
inline std::uint32_t MaybeSyncStarts(const std::uint8_t* p) {
  const v128_t a = wasm_v128_load(p);
  const v128_t b = wasm_v128_load(p + 1);
  const v128_t ones = wasm_i8x16_eq(wasm_v128_or(a, b), wasm_i8x16_splat(-1));
  const v128_t x = wasm_v128_xor(a, b);
  const v128_t apart = wasm_v128_or(wasm_i8x16_eq(x, wasm_i8x16_splat(static_cast<char>(0x81))),
                                    wasm_i8x16_eq(x, wasm_i8x16_splat(static_cast<char>(0xE0))));
  return wasm_i8x16_bitmask(wasm_v128_and(ones, apart));
}

}  // namespace

std::size_t FindMaybeSyncStartSimd128(const std::uint8_t* w, std::size_t& i, std::size_t to) {
  for (; i + 32 <= to; i += 32) {
    const std::uint32_t mask = MaybeSyncStarts(w + i) | MaybeSyncStarts(w + i + 16) << 16;
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return to;
}

}  // namespace dts::detail
#endif

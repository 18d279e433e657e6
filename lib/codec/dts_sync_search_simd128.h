// The sync search's candidates with WebAssembly's 128-bit SIMD, where the build has it (the page):
// the same test as the SSE2 one, for dts_sync_search.cpp to confirm each candidate.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__wasm_simd128__)
#define CODEC_WASM_SIMD128 1
#else
#define CODEC_WASM_SIMD128 0
#endif

#if CODEC_WASM_SIMD128
namespace dts::detail {

// The first position in [i, to) where the bytes a, b there may start a sync word of any form
// (a | b = FF, and a ^ b = 81 or E0: every form's first two bytes pass, and few other pairs do),
// looking at 32 positions at a time; `to` when none does before fewer than 32 remain, with `i`
// left there. Bytes up to to + 1 are readable.
std::size_t FindMaybeSyncStartSimd128(const std::uint8_t* w, std::size_t& i, std::size_t to);

}  // namespace dts::detail
#endif

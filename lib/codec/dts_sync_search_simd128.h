// The sync search's first test with WebAssembly's 128-bit SIMD, where the build has it (the page):
// the same test as the SSE2 one, its candidates for dts_sync_search.cpp to confirm.
#pragma once

#include <cstdint>

#if defined(__wasm_simd128__)
#define CODEC_WASM_SIMD128 1
#else
#define CODEC_WASM_SIMD128 0
#endif

#if CODEC_WASM_SIMD128
namespace dts::detail {

// Of the 64 positions from `p`, those where the bytes a, b there may start a sync word of any form
// (a | b = FF, and a ^ b = 81 or E0: every form's first two bytes pass, and few other pairs do),
// one bit each. Bytes up to p + 64 are read.
std::uint64_t MaybeSyncStarts64(const std::uint8_t* p);

}  // namespace dts::detail
#endif

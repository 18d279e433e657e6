// The scanner's search for where a stream may start: the first two bytes of a sync word in any
// of the forms searched, with SSE2 (which every x86-64 CPU has) and AVX2 where the CPU has it, and
// a portable loop elsewhere; and whether a gap's bytes are all zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dts::detail {

// The first position in [from, to) where the first two bytes of a searched form's sync word
// stand, or `to`. `forms` holds FormBit of each form searched. Bytes up to to + 1 are readable.
std::size_t FindSyncStart(const std::uint8_t* w, std::size_t from, std::size_t to, unsigned forms);

// The first position in [from, to) where the bytes `a`, `b` stand, in that order or the other
// (an IEC 61937 preamble's first word in either byte order), or `to`. Bytes up to to + 1 are
// readable.
std::size_t FindBytePair(const std::uint8_t* w, std::size_t from, std::size_t to, std::uint8_t a,
                         std::uint8_t b);

// Whether the `n` bytes from `p` are all 0.
bool AllZero(const std::uint8_t* p, std::size_t n);

}  // namespace dts::detail

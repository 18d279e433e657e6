// The scanner's search for where a stream may start: the first two bytes of a sync word in any
// of the forms searched, with SSE2 (which every x86-64 CPU has) and AVX2 where the CPU has it, and
// a portable loop elsewhere; the same search for an IEC 61937 burst's preamble; and whether a
// gap's bytes are all zero.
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

// The first position in [from, to) where an IEC 61937 preamble's sync words stand, Pa 0xF872
// and Pb 0x4E1F, in either byte order (72 F8 1F 4E or F8 72 4E 1F), or `to`. Bytes up to to + 2
// are readable.
std::size_t FindBurstSync(const std::uint8_t* w, std::size_t from, std::size_t to);

// The first position in [from, to) whose byte is not 0, or `to`: where a run of zeros ends.
std::size_t SkipZeros(const std::uint8_t* w, std::size_t from, std::size_t to);

// Whether the `n` bytes from `p` are all 0.
bool AllZero(const std::uint8_t* p, std::size_t n);

}  // namespace dts::detail

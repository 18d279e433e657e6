// The scanner's search for where a stream may start: a sync word in any of the forms searched,
// with SSE2 (which every x86-64 CPU has) and AVX2 where the CPU has it, and a portable loop
// elsewhere; the same search for an IEC 61937 burst's preamble; and whether a gap's bytes are
// all zero.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace dts::detail {

// The positions in [0, to) of `w` where a searched form's sync word stands whole, and the header
// after it holds a sample rate code that stands for a frequency (one that does not is no header,
// and a file of sync words alone holds none: it is refused here, 64 positions at a time, before any
// header is read). `forms` holds FormBit of each form searched; bytes up to to + 15 are readable.
class SyncSearch {
 public:
  SyncSearch(const std::uint8_t* w, std::size_t to, unsigned forms)
      : w_(w), to_(to), forms_(forms) {}

  // The first such position from `from` on, or `to`. Calls give `from` in increasing order, so
  // that the positions found in one stretch of 64 are kept for the next call, not looked for again.
  std::size_t Next(std::size_t from) {
    if (held_ && from >= block_ && from < block_ + 64) {
      const std::uint64_t rest = found_ & (~std::uint64_t{0} << (from - block_));
      if (rest != 0) return block_ + static_cast<std::size_t>(std::countr_zero(rest));
      from = block_ + 64;
    }
    return Scan(from);
  }

 private:
  std::size_t Scan(std::size_t from);

  const std::uint8_t* w_;
  std::size_t to_;
  unsigned forms_;
  std::size_t block_ =
      0;  // positions [block_, block_ + 64) were looked at: those found in `found_`
  std::uint64_t found_ = 0;
  bool held_ = false;
};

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

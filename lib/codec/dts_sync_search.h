// The scanner's search for where a stream may start: a sync word in any of the forms searched,
// with SSE2 (which every x86-64 CPU has) and AVX2 where the CPU has it, and a portable loop
// elsewhere; the same search for an IEC 61937 burst's preamble; and whether a gap's bytes are
// all zero.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace dts::detail {

// Positions a sync search found, in increasing order. Where they stand close together (input
// made to cost the search all it can), one scan finds up to kFill of them: the scanner then steps
// from one to the next without a call into the scan, whose return to the scanner for each
// stretch of 64, and each stretch's end, cost more than the stretch's own test. It looks on only
// while the last one found is at most kAhead behind, so that where they stand far apart, as the
// frames of a stream do, a scan looks little past what the scanner asked for.
struct SyncPositions {
  static constexpr std::size_t kFill = 64;
  static constexpr std::size_t kAhead = 256;

  std::size_t count = 0;
  // Up to kFill - 1 positions, then a stretch's 64 at most; past `count` nothing is set.
  std::array<std::size_t, kFill + 64> at;

  // Adds `block` + each bit set in `bits` (one at least); returns the end of what the scan goes
  // on to look at, `to` at most: 0 once it holds kFill.
  std::size_t Add(std::size_t block, std::uint64_t bits, std::size_t to) {
    std::size_t* out = at.data() + count;
    const auto n = static_cast<std::size_t>(std::popcount(bits));
    // Four are written whatever `bits` holds (the room is there), so that a stretch's few
    // positions cost no branch on how many they are.
    for (std::size_t k = 0; k < 4; ++k) {
      out[k] = block + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
    for (std::size_t k = 4; k < n; ++k) {
      out[k] = block + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
    count += n;
    if (count >= kFill) return 0;
    const std::size_t end = at[count - 1] + kAhead + 64;
    return end < to ? end : to;
  }

  // Whether a scan that reached `next` stops there.
  bool Done(std::size_t next) const {
    return count >= kFill || (count != 0 && next > at[count - 1] + kAhead);
  }
};

// The positions in [0, to) of `w` where a searched form's sync word stands whole, and the header
// after it holds a sample rate code that stands for a frequency (one that does not is no header,
// and a file of sync words alone holds none: it is refused here, 64 positions at a time, before any
// header is read). `forms` holds FormBit of each form searched; bytes up to to + 15 are readable.
class SyncSearch {
 public:
  // Which vector test: the best the CPU has, or the baseline one (SSE2 on x86-64, which every
  // such CPU has), for the tests that hold each to a plain search on any machine.
  enum class Kernel { kBest, kBaseline };

  SyncSearch(const std::uint8_t* w, std::size_t to, unsigned forms, Kernel kernel = Kernel::kBest)
      : w_(w), to_(to), forms_(forms), kernel_(kernel) {}

  // The first such position from `from` on, or `to`. Calls give `from` in increasing order, so
  // that the positions found ahead of one call are kept for the next, not looked for again.
  std::size_t Next(std::size_t from) {
    for (; next_ < found_.count; ++next_) {
      if (found_.at[next_] >= from) return found_.at[next_];
    }
    return Scan(from > scanned_ ? from : scanned_);
  }

  // The first such position past the one the last call gave (which was not `to`): Next of it
  // plus one, for the scanner that tried it and goes on.
  std::size_t NextAfter() {
    if (++next_ < found_.count) return found_.at[next_];
    return Scan(scanned_);
  }

 private:
  // Looks from `from` on, up to the first position found and on as SyncPositions says.
  std::size_t Scan(std::size_t from);

  const std::uint8_t* w_;
  std::size_t to_;
  unsigned forms_;
  Kernel kernel_;
  std::size_t scanned_ = 0;  // positions before it were looked at: those found are in found_
  std::size_t next_ = 0;     // found_.at[next_] is the first one not passed yet
  SyncPositions found_;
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

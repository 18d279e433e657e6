#include "off_grid_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "byte_order.h"
#include "carriage.h"

OffGridSearch::OffGridSearch(dts::ScanSink& sink, bool convert) : sink_(sink) {
  static constexpr std::array<dts::Form, 1> kForm = {dts::Form::k16be};
  for (int s = 0; s < kShifts; ++s) {
    sides_.push_back(std::make_unique<Shift>(*this, s));
    scanners_.push_back(std::make_unique<dts::Scanner>(*sides_.back(), kForm, convert));
  }
}

void OffGridSearch::Push(std::span<const std::uint8_t> bytes) {
  // Once found, the stream is followed to its end; else the search gives up past its reach. A
  // stream found in the piece that reaches it is followed into the rest of that piece.
  if (!locked_) {
    if (pushed_ >= kReach) return;
    const std::size_t within =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kReach - pushed_));
    Search(bytes.first(within));
    bytes = bytes.subspan(within);
    if (!locked_ || bytes.empty()) return;
  }
  Search(bytes);
}

void OffGridSearch::Search(std::span<const std::uint8_t> bytes) {
  pushed_ += bytes.size();
  // The bit string is made a group of 4 words (7 bytes of it) at a time.
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  const std::size_t groups = input_.size() / (2 * carriage::kGroupSamples);
  string_.clear();
  if (held_) string_.push_back(*held_);
  PackInput(groups);
  input_.erase(input_.begin(),
               input_.begin() + static_cast<std::ptrdiff_t>(groups * 2 * carriage::kGroupSamples));
  Feed();
}

// The bit string: 14 bits of each little-endian word, bit 13 first, as wavunwrap's carriage
// makes it, by the same kernels.
void OffGridSearch::PackInput(std::size_t groups) {
  const std::size_t count = groups * carriage::kGroupSamples;
  if (count == 0) return;
  words_.resize(count);
  std::memcpy(words_.data(), input_.data(), 2 * count);
  if constexpr (std::endian::native == std::endian::big)
    codec::SwapSampleBytes(words_.data(), count);
  const std::size_t at = string_.size();
  string_.resize(at + groups * carriage::kGroupBytes);
  carriage::PackGroups(words_.data(), groups, string_.data() + at);
}

void OffGridSearch::Feed() {
  if (string_.empty()) return;
  held_ = string_.back();
  const std::size_t n = string_.size() - 1;
  for (int s = 0; s < kShifts && n > 0; ++s) {
    if (dropped_[s] || (locked_ && *locked_ != s)) continue;
    const std::uint8_t* in = string_.data();
    if (s == 0) {
      scanners_[0]->Push(std::span<const std::uint8_t>(in, n));
      continue;
    }
    shifted_.resize(n);
    // Eight bytes at a time, each with the first bits of the byte after it.
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
      codec::StoreBigEndian64(shifted_.data() + j,
                              codec::LoadBigEndian64(in + j) << s | in[j + 8] >> (8 - s));
    }
    for (; j < n; ++j) {
      shifted_[j] = static_cast<std::uint8_t>(in[j] << s | in[j + 1] >> (8 - s));
    }
    scanners_[s]->Push(shifted_);
  }
}

void OffGridSearch::Finish() {
  // The last words, fewer than a group, give the whole bytes of their bits.
  const std::size_t words = input_.size() / 2;
  if (words > 0) {
    input_.resize(2 * carriage::kGroupSamples, 0);
    string_.clear();
    if (held_) string_.push_back(*held_);
    const std::size_t whole = string_.size() + words * 14 / 8;
    PackInput(1);
    string_.resize(whole);
    Feed();
  }
  for (int s = 0; s < kShifts; ++s) {
    if (dropped_[s] || (locked_ && *locked_ != s)) continue;
    if (held_) {
      const auto last = static_cast<std::uint8_t>(*held_ << s);
      scanners_[s]->Push(std::span<const std::uint8_t>(&last, 1));
    }
    scanners_[s]->Finish();
  }
}

void OffGridSearch::Shift::OnFrame(const dts::Frame& frame) {
  OffGridSearch& o = owner_;
  const std::uint64_t bit = 8 * frame.offset + static_cast<std::uint64_t>(shift_);
  const std::uint64_t endBit =
      8 * (frame.offset + frame.length) + static_cast<std::uint64_t>(shift_);
  if (!o.locked_) {
    if (bit % 14 == 0 || o.dropped_[shift_]) {
      o.dropped_[shift_] = true;
      return;
    }
    o.locked_ = shift_;
    const std::uint64_t at = WordOffset(bit);
    if (at > 0) o.sink_.OnGap({.kind = dts::Gap::Kind::kLeading, .offset = 0, .length = at});
  }
  if (*o.locked_ != shift_) return;
  dts::Frame mapped = frame;
  mapped.offset = WordOffset(bit);
  mapped.bit = static_cast<int>(bit % 14);
  mapped.length = WordOffset(endBit + 13) - mapped.offset;
  o.sink_.OnFrame(mapped);
}

void OffGridSearch::Shift::OnGap(const dts::Gap& gap) {
  OffGridSearch& o = owner_;
  if (!o.locked_ || *o.locked_ != shift_ || gap.kind == dts::Gap::Kind::kLeading) return;
  const std::uint64_t from = WordOffset(8 * gap.offset + static_cast<std::uint64_t>(shift_) + 13);
  const std::uint64_t to =
      WordOffset(8 * (gap.offset + gap.length) + static_cast<std::uint64_t>(shift_) + 13);
  // The word where the zeros start: the bit string's first byte of them starts at most 7 bits
  // into it (and a few of the word before's last bits may be 0 too).
  const std::uint64_t damage =
      WordOffset(8 * (gap.offset + gap.intactBytes) + static_cast<std::uint64_t>(shift_) + 6);
  dts::Gap mapped = gap;
  mapped.offset = from;
  mapped.length = to > from ? to - from : 0;
  mapped.intactBytes = std::min(damage > from ? damage - from : 0, mapped.length);
  o.sink_.OnGap(mapped);
}

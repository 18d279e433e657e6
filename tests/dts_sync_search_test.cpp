// The sync search, on whichever path this build and CPU take (AVX2, SSE2, the portable loop; the
// page's SIMD128), against a plain search byte by byte: each form's first two bytes planted at
// every position of a block and on each side of its ends, for every set of forms searched, among
// random bytes and among the pairs that pass the vector test but start no sync word.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "dts_form.h"
#include "dts_sync_search.h"

namespace {

using dts::Form;

constexpr std::array<std::array<std::uint8_t, 2>, 4> kStarts = {
    {{0x7F, 0xFE}, {0xFE, 0x7F}, {0x1F, 0xFF}, {0xFF, 0x1F}}};  // 16be, 16le, 14be, 14le
// Pairs with a | b = FF and a ^ b = 81 or E0 that are no form's.
constexpr std::array<std::array<std::uint8_t, 2>, 8> kNearMisses = {{{0x7E, 0xFF},
                                                                     {0xFF, 0x7E},
                                                                     {0x3F, 0xDF},
                                                                     {0xDF, 0x3F},
                                                                     {0x5F, 0xBF},
                                                                     {0xBF, 0x5F},
                                                                     {0x7F, 0x9F},
                                                                     {0x9F, 0x7F}}};

std::size_t Plain(const std::vector<std::uint8_t>& w, std::size_t from, std::size_t to,
                  unsigned forms) {
  for (std::size_t i = from; i < to; ++i) {
    for (std::size_t f = 0; f < kStarts.size(); ++f) {
      if ((forms & (1U << f)) != 0 && w[i] == kStarts[f][0] && w[i + 1] == kStarts[f][1]) return i;
    }
  }
  return to;
}

constexpr std::size_t kBlock = 160;

// A block of random bytes, or (`misses`) of near misses, with a byte to read past its end.
std::vector<std::uint8_t> Block(std::mt19937& random, bool misses) {
  std::vector<std::uint8_t> w;
  while (w.size() < kBlock + 1) {
    const auto& pair = kNearMisses[random() % kNearMisses.size()];
    w.push_back(misses ? pair[0] : static_cast<std::uint8_t>(random()));
    w.push_back(misses ? pair[1] : static_cast<std::uint8_t>(random()));
  }
  w.resize(kBlock + 1);
  return w;
}

// Searches `planted` for every set of forms, from before, at and after `at` to its end, just
// past `at` and a vector's width or two on: how many searches agreed with the plain one.
int SearchAround(const std::vector<std::uint8_t>& planted, std::size_t at) {
  int agreed = 0;
  for (unsigned forms = 1; forms < 16; ++forms) {
    for (const std::size_t from : {std::size_t{0}, at > 3 ? at - 3 : 0, at, at + 1}) {
      for (const std::size_t to : {kBlock, at + 1, at + 33, at + 64}) {
        if (from > to || to > kBlock) continue;
        const std::size_t found = dts::detail::FindSyncStart(planted.data(), from, to, forms);
        EXPECT_EQ(found, Plain(planted, from, to, forms))
            << "planted at " << at << ", forms " << forms << ", from " << from << " to " << to;
        if (found != Plain(planted, from, to, forms)) return agreed;
        ++agreed;
      }
    }
  }
  return agreed;
}

TEST(SyncSearch, FindsWhatAPlainSearchFinds) {
  ASSERT_EQ(dts::detail::FormBit(Form::k16be), 1U);
  ASSERT_EQ(dts::detail::FormBit(Form::k14le), 8U);
  std::mt19937 random(7);
  int agreed = 0;
  for (const bool misses : {false, true}) {
    const std::vector<std::uint8_t> w = Block(random, misses);
    for (std::size_t at = 0; at < kBlock; ++at) {
      for (const auto& start : kStarts) {
        std::vector<std::uint8_t> planted = w;
        planted[at] = start[0];
        planted[at + 1] = start[1];
        agreed += SearchAround(planted, at);
      }
    }
  }
  EXPECT_GT(agreed, 100000);
}

}  // namespace

// The sync search, on whichever path this build and CPU take (AVX2, SSE2, the portable loop; the
// page's SIMD128, under node), against where the test put the headers: a frame's header in each
// form planted at every position of a block and on each side of a stretch of 64, alone or with a
// second one after it, for every set of forms searched, among random bytes and among the pairs
// that pass the vector test but start no sync word; and a header whose sample rate code stands
// for no frequency, which is never found.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "dts_frames.h"
#include "dts_sync_search.h"

namespace {

constexpr std::size_t kBlock = 200;
constexpr std::array<TestForm, 4> kForms = {TestForm::k16be, TestForm::k16le, TestForm::k14be,
                                            TestForm::k14le};
// Pairs with a | b = FF and a ^ b = 81 or E0 that are no form's.
constexpr std::array<std::array<std::uint8_t, 2>, 8> kNearMisses = {{{0x7E, 0xFF},
                                                                     {0xFF, 0x7E},
                                                                     {0x3F, 0xDF},
                                                                     {0xDF, 0x3F},
                                                                     {0x5F, 0xBF},
                                                                     {0xBF, 0x5F},
                                                                     {0x7F, 0x9F},
                                                                     {0x9F, 0x7F}}};

// The first 16 bytes of a frame in `form`: its sync word and the header's start.
Bytes HeaderIn(TestForm form, int sfreq) {
  FrameFields fields;
  fields.sfreq = sfreq;
  const Bytes frame = InForm(MakeFrame(fields, 1), form);
  return Bytes(frame.begin(), frame.begin() + 16);
}

// A block of random bytes, or (`misses`) of near misses, with room to read past its end.
Bytes Block(std::mt19937& random, bool misses) {
  Bytes w;
  while (w.size() < kBlock + 16) {
    const auto& pair = kNearMisses[random() % kNearMisses.size()];
    w.push_back(misses ? pair[0] : static_cast<std::uint8_t>(random()));
    w.push_back(misses ? pair[1] : static_cast<std::uint8_t>(random()));
  }
  return w;
}

void Plant(Bytes& w, std::size_t at, const Bytes& header) {
  for (std::size_t i = 0; i < header.size() && at + i < w.size(); ++i) w[at + i] = header[i];
}

// Searches `w`, where `header` stands at `at` (and `second` after it, when not 0), from before
// it, at it and past it, in one search as the scanner calls it, with the CPU's best vector test
// and with the baseline one: how many answers were right.
int Search(const Bytes& w, std::size_t at, std::size_t second, unsigned form, bool valid) {
  using Kernel = dts::detail::SyncSearch::Kernel;
  int right = 0;
  for (unsigned k = 0; k < 2 * 15; ++k) {
    const unsigned forms = k / 2 + 1;
    const bool searched = valid && (forms & (1U << form)) != 0;
    dts::detail::SyncSearch search(w.data(), kBlock, forms,
                                   k % 2 == 0 ? Kernel::kBest : Kernel::kBaseline);
    for (const std::size_t from : {std::size_t{0}, at > 3 ? at - 3 : 0, at, at + 1}) {
      std::size_t expected = kBlock;
      if (searched && second != 0 && from > at) expected = second;
      if (searched && from <= at) expected = at;
      const std::size_t found = search.Next(from);
      EXPECT_EQ(found, expected) << "form " << form << " at " << at << " (then " << second
                                 << "), forms " << forms << ", from " << from << ", kernel "
                                 << k % 2;
      if (found != expected) return right;
      ++right;
    }
  }
  return right;
}

// The header alone at `at`, and with a second after it, each searched: how many answers were
// right.
int SearchPlanted(const Bytes& w, unsigned form, const Bytes& header, std::size_t at) {
  int right = 0;
  for (const std::size_t gap : {std::size_t{0}, std::size_t{16}, std::size_t{61}}) {
    const std::size_t second = gap != 0 && at + gap + 16 <= kBlock ? at + gap : 0;
    if (gap != 0 && second == 0) continue;
    Bytes planted = w;
    Plant(planted, at, header);
    if (second != 0) Plant(planted, second, header);
    right += Search(planted, at, second, form, /*valid=*/true);
  }
  return right;
}

TEST(SyncSearch, FindsEveryHeaderWhereItStands) {
  std::mt19937 random(7);
  int right = 0;
  for (const bool misses : {false, true}) {
    const Bytes w = Block(random, misses);
    for (unsigned form = 0; form < kForms.size(); ++form) {
      const Bytes header = HeaderIn(kForms[form], /*sfreq=*/8);
      for (std::size_t at = 0; at + 16 <= kBlock; ++at) right += SearchPlanted(w, form, header, at);
    }
  }
  EXPECT_GT(right, 100000);
}

TEST(SyncSearch, FindsNoHeaderWhoseRateStandsForNoFrequency) {
  std::mt19937 random(8);
  const Bytes w = Block(random, false);
  for (unsigned form = 0; form < kForms.size(); ++form) {
    for (const int sfreq : {0, 4, 5, 9, 10, 14, 15}) {
      const Bytes header = HeaderIn(kForms[form], sfreq);
      for (std::size_t at = 0; at + 16 <= kBlock; at += 7) {
        Bytes planted = w;
        Plant(planted, at, header);
        Search(planted, at, 0, form, /*valid=*/false);
      }
    }
  }
}

}  // namespace

// What the two systems' halves of the platform layer share, for them alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::internal {

// The hidden name that `number` spells: `prefix` and six letters and digits.
std::string HiddenName(std::string_view prefix, std::uint64_t number);

// A seed that another run, even one started in the same instant, is unlikely to share.
std::uint64_t HiddenNameSeed();

// How many names CreateNamedHidden tries before it gives up. A name is taken only by a file of
// ours left by a crash or by a run at work beside us, and from a random start the chance that
// all of them are is nil; the limit only bounds a directory that answers "exists" to anything.
constexpr int kHiddenNameTries = 1000;

}  // namespace platform::internal

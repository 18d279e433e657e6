// The headers a scanner following a stream has read. A stream's headers are mostly the same bits
// frame after frame: the last one read at each bit a frame may start at (frames off the word grid
// take turns) is kept with what it said, so that a check reads each different header once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dts_form.h"
#include "dts_header.h"

namespace dts::detail {

// What every cache below shares: an entry for one bit, and how it is keyed and read.
class HeaderCacheEntries {
 protected:
  // The bytes that hold a header, masked so that two headers that say the same have the same key.
  using Key = std::array<std::uint64_t, 2>;

  struct Entry {
    bool prepared = false;
    bool read = false;
    bool firstWordShared = false;  // a 14-bit form off the grid
    std::size_t span = 0;          // HeaderSpan
    Key mask{};
    Key key{};
    HeaderResult result;
  };

  static Key KeyOf(const std::uint8_t* p, std::size_t available, const Entry& entry) {
    Key key{};
    if (available >= sizeof key) {
      std::memcpy(key.data(), p, sizeof key);  // one load or two, the mask drops what is past
    } else {
      std::memcpy(key.data(), p, entry.span);
    }
    return {key[0] & entry.mask[0], key[1] & entry.mask[1]};
  }

  static void Prepare(Entry& entry, Form form, int bit);
  static void Read(Entry& entry, Form form, const std::uint8_t* p, int bit, const Key& key);

  static const HeaderResult kNotCarriage;
};

// A cache of the headers at bits 0 to kBits - 1: 16 for a stream that is followed (its frames
// may start at any bit of a word), 1 for a search, which tries each place at bit 0. Small, as a
// scanner (and the search off the grid has eight) holds several.
template <std::size_t kBits>
class HeaderCacheOf : HeaderCacheEntries {
 public:
  // The header that starts `bit` bits into the unit at `p`, which has `available` bytes (at least
  // HeaderSpan(form, bit)) from there on: what HeaderAt says of it, valid until the next call for
  // that bit. Every call gives the same `form`.
  const HeaderResult& At(Form form, const std::uint8_t* p, std::size_t available, int bit) {
    Entry& entry = entries_[static_cast<std::size_t>(bit)];
    if (!entry.prepared) Prepare(entry, form, bit);
    // Off the grid, the first word's stream bits down from bit 13 end the frame before, and
    // with them go bits 15 and 14: the key leaves them out, so that frames off the grid find
    // their header whatever the frame before ended in, and the carriage is checked here.
    if (entry.firstWordShared && !IsCarriageWord(form, p)) return kNotCarriage;
    const Key key = KeyOf(p, available, entry);
    if (!entry.read || key != entry.key) Read(entry, form, p, bit, key);
    return entry.result;
  }

  // The key by which the last call for `bit` read its header, and the mask it takes of a
  // header's first 16 bytes: a header whose 16 bytes, so masked, are that key is what that call
  // read, and At gives the same for it. False where the key alone does not say so (a 14-bit form
  // off the grid), or nothing was read.
  bool LastKey(int bit, std::array<std::uint64_t, 2>& key,
               std::array<std::uint64_t, 2>& mask) const {
    const Entry& entry = entries_[static_cast<std::size_t>(bit)];
    if (!entry.read || entry.firstWordShared) return false;
    key = entry.key;
    mask = entry.mask;
    return true;
  }

 private:
  std::array<Entry, kBits> entries_{};
};

using HeaderCache = HeaderCacheOf<16>;

}  // namespace dts::detail

#include "dts_extension.h"

#include <algorithm>
#include <vector>

#include "dts_form.h"
#include "dts_sync_search.h"

namespace dts {

namespace {

// What the carry takes of a piece at first, as in the scanner.
constexpr std::size_t kCarryStep = 4096;

// Whether the first word of a substream's sync word, in `form`, stands at `p`: 64 58 in the
// 16-bit forms, the carriage word 1916 in the 14-bit ones.
bool FirstWordAt(Form form, const std::uint8_t* p) {
  switch (form) {
    case Form::k16be:
      return p[0] == 0x64 && p[1] == 0x58;
    case Form::k16le:
      return p[0] == 0x58 && p[1] == 0x64;
    case Form::k14be:
      return p[0] == 0x19 && p[1] == 0x16;
    case Form::k14le:
      return p[0] == 0x16 && p[1] == 0x19;
  }
  return false;
}

}  // namespace

std::optional<ExtensionHeader> ParseExtensionHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kExtensionHeaderBytes) return std::nullopt;
  if (bytes[0] != 0x64 || bytes[1] != 0x58 || bytes[2] != 0x20 || bytes[3] != 0x25) {
    return std::nullopt;
  }
  // Stream bits 32..79, most significant first: UserDefinedBits, nExtSSIndex, bHeaderSizeType,
  // then the two sizes.
  std::uint64_t bits = 0;
  for (std::size_t i = 4; i < kExtensionHeaderBytes; ++i) bits = bits << 8 | bytes[i];
  const auto take = [bits](int from, int count) {
    return static_cast<std::uint32_t>(bits >> (80 - from - count)) & ((1U << count) - 1);
  };
  ExtensionHeader h;
  h.index = static_cast<int>(take(40, 2));
  h.longSizes = take(42, 1) != 0;
  const int headerBits = h.longSizes ? 12 : 8;
  const int sizeBits = h.longSizes ? 20 : 16;
  h.headerBytes = take(43, headerBits) + 1;
  h.bytes = take(43 + headerBits, sizeBits) + 1;
  // The fields read so far end at bit 67 (9 bytes) or 75 (10 bytes).
  const std::uint32_t fieldBytes = h.longSizes ? 10 : 9;
  if (h.headerBytes < fieldBytes || h.bytes < h.headerBytes) return std::nullopt;
  return h;
}

struct SubstreamSearch::State {
  struct Window {
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint64_t base;
    bool final;
    std::uint64_t End() const { return base + size; }
  };

  explicit State(std::uint64_t l) : limit(l) {}

  enum class Pair { kNo, kYes, kWait };
  Pair PairAt(const Window& w, std::size_t i);
  std::uint64_t Run(const Window& w);
  void Push(const std::uint8_t* p, std::size_t n);

  const std::uint64_t limit;
  std::optional<SubstreamRun> found;
  bool past = false;           // no pair can start before the limit any more
  std::uint64_t position = 0;  // the next byte to try
  std::uint64_t pushed = 0;
  std::vector<std::uint8_t> carry;
  std::uint64_t carryBase = 0;
};

// Whether two substreams start at place `i` of the window (`found` then says so), or the second
// one is still to come.
SubstreamSearch::State::Pair SubstreamSearch::State::PairAt(const Window& w, std::size_t i) {
  for (const Form form : kAllForms) {
    if (!FirstWordAt(form, w.bytes + i)) continue;
    const std::optional<ExtensionHeader> first = detail::ExtensionAt(form, w.bytes + i, 0);
    if (!first) continue;
    const detail::Extent extent = detail::ExtentOf(detail::LayoutOf(form), 0, first->bytes);
    const std::uint64_t next = w.base + i + extent.next;
    if (next + detail::ExtensionSpan(form, extent.nextBit) > w.End()) {
      if (w.final) continue;
      return Pair::kWait;
    }
    if (detail::ExtensionAt(form, w.bytes + (next - w.base), extent.nextBit)) {
      found = SubstreamRun{w.base + i, form};
      return Pair::kYes;
    }
  }
  return Pair::kNo;
}

// Tries every position from `position` on; returns the first byte it needs again.
std::uint64_t SubstreamSearch::State::Run(const Window& w) {
  // A position is tried once the bytes of the longest header span stand after it; the last few of
  // the input cannot hold two substreams' headers.
  const std::size_t last =
      w.size >= detail::kMaxHeaderSpan ? w.size - detail::kMaxHeaderSpan + 1 : 0;
  const std::uint64_t before = std::min(limit, w.End());
  const auto stop = static_cast<std::size_t>(
      std::min<std::uint64_t>(last, before > w.base ? before - w.base : 0));
  const auto from = static_cast<std::size_t>(std::max(position, w.base) - w.base);
  // The next place of each first word, the pair of bytes in either order.
  std::size_t sixteen = detail::FindBytePair(w.bytes, from, stop, 0x64, 0x58);
  std::size_t fourteen = detail::FindBytePair(w.bytes, from, stop, 0x19, 0x16);
  for (std::size_t i = std::min(sixteen, fourteen); i < stop; i = std::min(sixteen, fourteen)) {
    switch (PairAt(w, i)) {
      case Pair::kNo:
        break;
      case Pair::kYes:
        return w.End();
      case Pair::kWait:
        position = w.base + i;
        return position;
    }
    if (sixteen == i) sixteen = detail::FindBytePair(w.bytes, i + 1, stop, 0x64, 0x58);
    if (fourteen == i) fourteen = detail::FindBytePair(w.bytes, i + 1, stop, 0x19, 0x16);
  }
  position = w.base + std::max(from, stop);
  if (position >= limit || w.final) {
    past = true;
    return w.End();
  }
  return position;
}

// As the scanner's carry: a piece is searched where it lies, and only what is still needed at its
// end is copied, to be grown from the next piece until what it needs lies in that piece alone.
void SubstreamSearch::State::Push(const std::uint8_t* p, std::size_t n) {
  std::uint64_t pBase = pushed;
  pushed += n;
  while (n > 0 && !found && !past) {
    if (carry.empty()) {
      const std::uint64_t keep = Run({p, n, pBase, false});
      if (keep < pBase + n) carry.assign(p + (keep - pBase), p + n);
      carryBase = keep;
      return;
    }
    const std::size_t take = std::min(n, std::max(kCarryStep, 2 * carry.size()));
    carry.insert(carry.end(), p, p + take);
    const std::uint64_t keep = Run({carry.data(), carry.size(), carryBase, false});
    if (keep >= pBase) {
      carry.clear();
      carryBase = keep;
      const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(keep - pBase, n));
      p += skip;
      n -= skip;
      pBase += skip;
      continue;
    }
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(keep - carryBase));
    carryBase = keep;
    p += take;
    n -= take;
    pBase += take;
  }
  if (found || past) carry.clear();
}

SubstreamSearch::SubstreamSearch(std::uint64_t limit) : state_(std::make_unique<State>(limit)) {}

SubstreamSearch::~SubstreamSearch() = default;

void SubstreamSearch::Push(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) state_->Push(bytes.data(), bytes.size());
}

void SubstreamSearch::Finish() {
  State& s = *state_;
  if (!s.found && !s.past) s.Run({s.carry.data(), s.carry.size(), s.carryBase, true});
  s.past = true;
  s.carry.clear();
}

std::optional<SubstreamRun> SubstreamSearch::Found() const { return state_->found; }

bool SubstreamSearch::Searching() const { return !state_->found && !state_->past; }

}  // namespace dts

#include "iec61937.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dts_sync_search.h"

namespace dts {

namespace {

// The longest burst: a type III period. A burst that the end of a push cuts short waits, in the
// bytes held back, for at most this many more.
constexpr std::size_t kLongestBurst = 4 * BurstSamples(kBurstTypeDts3);

// Bytes that the search needs from a position on: Pa and Pb.
constexpr std::size_t kSyncBytes = 4;

std::uint16_t Word(const std::uint8_t* at, WordOrder order) {
  return order == WordOrder::kBig ? static_cast<std::uint16_t>(at[0] << 8 | at[1])
                                  : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
}

// `count` bytes of 16-bit words from `p`, as big-endian words (`order` kLittle: each pair
// swapped), into `out`; an odd count takes the first byte of the last word's pair.
void BigEndianWords(const std::uint8_t* p, std::size_t count, WordOrder order, std::uint8_t* out) {
  if (order == WordOrder::kBig) {
    std::memcpy(out, p, count);
    return;
  }
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {  // four words at a time
    std::uint64_t v = 0;
    std::memcpy(&v, p + k, sizeof v);
    v = (v & 0x00FF00FF00FF00FFULL) << 8 | (v >> 8 & 0x00FF00FF00FF00FFULL);
    std::memcpy(out + k, &v, sizeof v);
  }
  for (; k < count; ++k) out[k] = p[k ^ 1];
}

}  // namespace

struct BurstScanner::State {
  State(BurstSink& s, bool c) : sink(s), convert(c) {}

  // Reads the `size` bytes at `data`, which start at offset `start` of the input, and returns
  // how many it has handed to the sink (as bursts, or into the gap); the rest, too few to tell
  // what they start, wait for the next bytes. At the end of the input (`final`) nothing waits.
  std::size_t Scan(const std::uint8_t* data, std::size_t size, bool final);
  // The length of the burst that starts at `p`, where its preamble's sync words stand and
  // `available` bytes are at hand, with `burst` filled in; 0 when there is none there, or (not
  // `final`) when the bytes end before it could be told, which sets `wait`.
  std::size_t BurstAt(const std::uint8_t* p, std::size_t available, bool final, bool& wait,
                      DtsBurst& burst);
  void AddToGap(const std::uint8_t* p, std::uint64_t offset, std::size_t count);
  void FlushGap();

  BurstSink& sink;
  bool convert;
  // The bytes of the pushes so far that Scan() left waiting, from offset `start` on.
  std::vector<std::uint8_t> held;
  std::uint64_t start = 0;
  std::vector<std::uint8_t> frame;  // the last burst's frame in 16be, when it had to be made
  // The words of the last header parsed, as they stood, and what the parser said of it.
  bool parsedAny = false;
  WordOrder lastOrder = WordOrder::kLittle;
  std::array<std::uint8_t, kCoreHeaderBytes + 1> lastWords{};
  HeaderResult lastParsed;
  BurstGap gap;  // the stretch outside bursts so far
  std::uint64_t bursts = 0;
};

void BurstScanner::State::AddToGap(const std::uint8_t* p, std::uint64_t offset, std::size_t count) {
  if (count == 0) return;
  if (gap.length == 0) gap = {offset, 0, true};
  gap.length += count;
  if (gap.allZero) gap.allZero = detail::AllZero(p, count);
}

void BurstScanner::State::FlushGap() {
  if (gap.length == 0) return;
  sink.OnGap(gap);
  gap = {};
}

std::size_t BurstScanner::State::BurstAt(const std::uint8_t* p, std::size_t available, bool final,
                                         bool& wait, DtsBurst& burst) {
  if (available < kBurstPreambleBytes) {
    wait = !final;
    return 0;
  }
  const WordOrder order = p[0] == 0xF8 ? WordOrder::kBig : WordOrder::kLittle;
  const std::uint16_t pc = Word(p + 4, order);
  const std::uint16_t pd = Word(p + 6, order);
  const int dataType = pc & 0x7F;  // bits 5 and 6 extend the type: never a DTS one
  if (dataType < kBurstTypeDts1 || dataType > kBurstTypeDts3) return 0;
  const std::size_t payloadBytes = (pd + 7U) / 8;
  const std::size_t length = kBurstPreambleBytes + (payloadBytes + 1) / 2 * 2;
  const auto samples = static_cast<std::size_t>(BurstSamples(dataType));
  if (payloadBytes < kCoreHeaderBytes || length > 4 * samples) return 0;
  if (available < length) {
    wait = !final;
    return 0;
  }
  // The header first, and the frame only for a burst that holds one.
  const std::uint8_t* payload = p + kBurstPreambleBytes;
  // A stream's headers are mostly alike: each different one is parsed once. The words are
  // compared as they stand in the input (turned into 16be first, they would be read back from
  // stores still under way, which stalls the CPU on every burst).
  if (!parsedAny || order != lastOrder ||
      std::memcmp(payload, lastWords.data(), lastWords.size()) != 0) {
    std::memcpy(lastWords.data(), payload, lastWords.size());
    lastOrder = order;
    parsedAny = true;
    std::array<std::uint8_t, kCoreHeaderBytes + 1> header{};
    BigEndianWords(payload, header.size(), order, header.data());
    lastParsed = ParseCoreHeader(header);
  }
  const HeaderResult& parsed = lastParsed;
  if (!parsed.header || static_cast<std::size_t>(parsed.header->SamplesPerFrame()) != samples ||
      parsed.header->frameBytes > payloadBytes) {
    return 0;
  }
  const std::size_t frameBytes = parsed.header->frameBytes;
  burst.frame = {};
  if (convert && order == WordOrder::kBig) {
    burst.frame = {payload, frameBytes};  // the words are 16be as they stand
  } else if (convert) {
    if (frame.size() < frameBytes) frame.resize(frameBytes);
    BigEndianWords(payload, frameBytes, order, frame.data());
    burst.frame = std::span<const std::uint8_t>(frame).first(frameBytes);
  }
  burst.offset = start;
  burst.length = length;
  burst.order = order;
  burst.dataType = dataType;
  burst.errorFlag = (pc & 0x80) != 0;
  burst.typeInfo = (pc >> 8) & 0x1F;
  burst.bitstreamNumber = pc >> 13;
  burst.payloadBits = pd;
  burst.header = *parsed.header;
  return length;
}

std::size_t BurstScanner::State::Scan(const std::uint8_t* data, std::size_t size, bool final) {
  std::size_t at = 0;
  DtsBurst burst;
  const std::uint64_t first = start;
  while (at < size) {
    // Where the sync words Pa and Pb stand, and else the last bytes, too few to hold them. The
    // zeros that fill a burst's period come first: a run of them ends where the next burst
    // starts, and holds no burst of its own.
    const std::size_t last = size >= kSyncBytes ? size - (kSyncBytes - 1) : 0;
    const std::size_t zeros = at < last ? detail::SkipZeros(data, at, last) : at;
    if (zeros > at) {
      if (gap.length == 0) gap = {start, 0, true};
      gap.length += zeros - at;
      start += zeros - at;
      at = zeros;
    }
    const std::size_t candidate = at < last ? detail::FindBurstSync(data, at, last) : at;
    AddToGap(data + at, start, candidate - at);
    start += candidate - at;
    at = candidate;
    if (at >= last) {
      if (!final) break;
      AddToGap(data + at, start, size - at);
      start += size - at;
      break;
    }
    bool wait = false;
    const std::size_t length = BurstAt(data + at, size - at, final, wait, burst);
    if (wait) break;
    if (length == 0) {
      AddToGap(data + at, start, 1);
      ++start;
      ++at;
      continue;
    }
    FlushGap();
    sink.OnBurst(burst);
    ++bursts;
    start += length;
    at += length;
  }
  if (final) FlushGap();
  return static_cast<std::size_t>(start - first);
}

BurstScanner::BurstScanner(BurstSink& sink, bool convert)
    : state_(std::make_unique<State>(sink, convert)) {}

BurstScanner::~BurstScanner() = default;

void BurstScanner::Push(std::span<const std::uint8_t> bytes) {
  State& s = *state_;
  // Bytes held back from before are read on together with enough of the new ones to tell every
  // burst that they start (kLongestBurst); then the search goes on where the new bytes are.
  while (!s.held.empty() && !bytes.empty()) {
    const std::size_t before = s.held.size();
    const std::size_t take = std::min(bytes.size(), kLongestBurst);
    s.held.insert(s.held.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    const std::size_t used = s.Scan(s.held.data(), s.held.size(), false);
    if (used >= before) {
      bytes = bytes.subspan(used - before);
      s.held.clear();
    } else {
      s.held.erase(s.held.begin(), s.held.begin() + static_cast<std::ptrdiff_t>(used));
      bytes = bytes.subspan(take);
    }
  }
  if (bytes.empty()) return;
  const std::size_t used = s.Scan(bytes.data(), bytes.size(), false);
  s.held.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
}

void BurstScanner::Finish() {
  State& s = *state_;
  s.Scan(s.held.data(), s.held.size(), true);
  s.held.clear();
}

std::uint64_t BurstScanner::BurstCount() const { return state_->bursts; }

}  // namespace dts

#include "iec61937.h"

#include <algorithm>
#include <vector>

#include "dts_sync_search.h"

namespace dts {

namespace {

// Input is taken in slices of this size, so that a huge piece costs no more memory than a small
// one: what is held is a slice and at most one burst's period.
constexpr std::size_t kSliceBytes = 64 * 1024;

constexpr std::uint8_t kPreambleLittle[4] = {0x72, 0xF8, 0x1F, 0x4E};
constexpr std::uint8_t kPreambleBig[4] = {0xF8, 0x72, 0x4E, 0x1F};

std::uint16_t Word(const std::uint8_t* at, WordOrder order) {
  return order == WordOrder::kBig ? static_cast<std::uint16_t>(at[0] << 8 | at[1])
                                  : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
}

}  // namespace

struct BurstScanner::State {
  explicit State(BurstSink& s) : sink(s) {}

  // Reads what the buffer holds; at the end of the input (`final`) nothing is held back.
  void Scan(bool final);
  // The burst that starts at buffer[at], if there is one whole there: its length, with `burst`
  // filled in and the frame in `frame`; 0 when there is none, or (not `final`) when the buffer
  // ends before it could be told.
  std::size_t BurstAt(std::size_t at, bool final, bool& wait, DtsBurst& burst);
  void AddToGap(std::size_t at, std::size_t count);
  void FlushGap();

  BurstSink& sink;
  std::vector<std::uint8_t> buffer;  // input not yet reported
  std::uint64_t bufferStart = 0;     // the offset of buffer[0]
  std::vector<std::uint8_t> frame;   // the last burst's frame in 16be
  BurstGap gap;                      // the stretch outside bursts so far (length 0: none)
  std::uint64_t bursts = 0;
};

void BurstScanner::State::AddToGap(std::size_t at, std::size_t count) {
  if (count == 0) return;
  if (gap.length == 0) gap = {bufferStart + at, 0, true};
  gap.length += count;
  if (gap.allZero) {
    gap.allZero = detail::AllZero(buffer.data() + at, count);
  }
}

void BurstScanner::State::FlushGap() {
  if (gap.length == 0) return;
  sink.OnGap(gap);
  gap = {};
}

std::size_t BurstScanner::State::BurstAt(std::size_t at, bool final, bool& wait, DtsBurst& burst) {
  const std::uint8_t* p = buffer.data() + at;
  const std::size_t available = buffer.size() - at;
  WordOrder order = WordOrder::kLittle;
  if (std::equal(kPreambleBig, kPreambleBig + 4, p)) {
    order = WordOrder::kBig;
  } else if (!std::equal(kPreambleLittle, kPreambleLittle + 4, p)) {
    return 0;
  }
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
  frame.resize(payloadBytes + 1);
  const std::uint8_t* payload = p + kBurstPreambleBytes;
  for (std::size_t i = 0; i < payloadBytes; i += 2) {
    const std::uint16_t word = Word(payload + i, order);
    frame[i] = static_cast<std::uint8_t>(word >> 8);
    frame[i + 1] = static_cast<std::uint8_t>(word);
  }
  const HeaderResult parsed = ParseCoreHeader(frame);
  if (!parsed.header || static_cast<std::size_t>(parsed.header->SamplesPerFrame()) != samples ||
      parsed.header->frameBytes > payloadBytes) {
    return 0;
  }
  burst.offset = bufferStart + at;
  burst.length = length;
  burst.order = order;
  burst.dataType = dataType;
  burst.errorFlag = (pc & 0x80) != 0;
  burst.typeInfo = (pc >> 8) & 0x1F;
  burst.bitstreamNumber = pc >> 13;
  burst.payloadBits = pd;
  burst.header = *parsed.header;
  burst.frame = std::span<const std::uint8_t>(frame).first(parsed.header->frameBytes);
  return length;
}

void BurstScanner::State::Scan(bool final) {
  std::size_t at = 0;
  DtsBurst burst;
  while (at < buffer.size()) {
    // Only the first word of either preamble is worth a closer look; the last byte, without the
    // one after it, may be the first half of one.
    std::size_t candidate = detail::FindBytePair(buffer.data(), at, buffer.size() - 1,
                                                 kPreambleLittle[0], kPreambleLittle[1]);
    if (candidate == buffer.size() - 1 && buffer.back() != kPreambleLittle[0] &&
        buffer.back() != kPreambleLittle[1]) {
      candidate = buffer.size();
    }
    AddToGap(at, candidate - at);
    at = candidate;
    if (at == buffer.size()) break;
    if (buffer.size() - at < kBurstPreambleBytes && !final) break;
    bool wait = false;
    const std::size_t length =
        buffer.size() - at < kBurstPreambleBytes ? 0 : BurstAt(at, final, wait, burst);
    if (wait) break;
    if (length == 0) {
      AddToGap(at, 1);
      ++at;
      continue;
    }
    FlushGap();
    sink.OnBurst(burst);
    ++bursts;
    at += length;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
  bufferStart += at;
  if (final) FlushGap();
}

BurstScanner::BurstScanner(BurstSink& sink) : state_(std::make_unique<State>(sink)) {}

BurstScanner::~BurstScanner() = default;

void BurstScanner::Push(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kSliceBytes);
    state_->buffer.insert(state_->buffer.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    state_->Scan(false);
  }
}

void BurstScanner::Finish() { state_->Scan(true); }

std::uint64_t BurstScanner::BurstCount() const { return state_->bursts; }

}  // namespace dts

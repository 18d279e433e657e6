// The IEC 61937 burst scanner on arbitrary bytes, pushed in pieces that the input chooses.
// Checked against a plain reading of the same bytes:
// - the events are the same whatever the pieces, and cover every byte once, in order;
// - every burst is where it says, in its word order, with a DTS data type, a length that fits
//   its period, and a frame that is its payload's words turned big-endian and starts with the
//   valid core header reported;
// - no byte of a gap starts a burst that the plain reading would take, and the gaps' zero flags
//   are true.
//
// Input: one byte that seeds the pieces' sizes (0: one push), then the bytes scanned.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "harness.h"
#include "iec61937.h"

namespace {

struct Event {
  bool burst = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  dts::WordOrder order = dts::WordOrder::kLittle;
  int dataType = 0;
  bool errorFlag = false;
  int typeInfo = 0;
  int bitstreamNumber = 0;
  std::uint32_t payloadBits = 0;
  dts::CoreHeader header;
  Bytes frame;
  bool allZero = false;
  bool operator==(const Event&) const = default;
};

class Recorder : public dts::BurstSink {
 public:
  void OnBurst(const dts::DtsBurst& b) override {
    events.push_back({true, b.offset, b.length, b.order, b.dataType, b.errorFlag, b.typeInfo,
                      b.bitstreamNumber, b.payloadBits, b.header,
                      Bytes(b.frame.begin(), b.frame.end()), false});
  }
  void OnGap(const dts::BurstGap& g) override {
    events.push_back({false, g.offset, g.length, {}, 0, false, 0, 0, 0, {}, {}, g.allZero});
  }
  std::vector<Event> events;
};

std::vector<Event> Scan(const Bytes& in, std::uint32_t seed) {
  Recorder recorder;
  dts::BurstScanner scanner(recorder);
  std::size_t at = 0;
  std::uint32_t state = seed * 2654435761U + 1;
  while (at < in.size()) {
    std::size_t piece = in.size() - at;
    if (seed != 0) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      piece = std::min<std::size_t>(piece, (state & 1) != 0 ? 1 + state % 19 : 1 + state % 70000);
      if (state % 7 == 0) scanner.Push({});
    }
    scanner.Push({in.data() + at, piece});
    at += piece;
  }
  scanner.Finish();
  Check(scanner.BurstCount() ==
            static_cast<std::uint64_t>(std::count_if(recorder.events.begin(), recorder.events.end(),
                                                     [](const Event& e) { return e.burst; })),
        "the count is the bursts reported");
  return recorder.events;
}

// The 16-bit word at `at` in `order`.
unsigned WordAt(const Bytes& in, std::size_t at, dts::WordOrder order) {
  return order == dts::WordOrder::kBig ? in[at] * 256U + in[at + 1] : in[at + 1] * 256U + in[at];
}

// What a plain reading takes for a burst at `at`: its event, read word by word.
std::optional<Event> BurstAt(const Bytes& in, std::size_t at) {
  if (in.size() - at < 8) return std::nullopt;
  for (const dts::WordOrder order : {dts::WordOrder::kLittle, dts::WordOrder::kBig}) {
    if (WordAt(in, at, order) != 0xF872 || WordAt(in, at + 2, order) != 0x4E1F) continue;
    const unsigned pc = WordAt(in, at + 4, order);
    const unsigned pd = WordAt(in, at + 6, order);
    const unsigned type = pc & 0x7F;
    if (type < 11 || type > 13) return std::nullopt;
    const unsigned samples = 512U << (type - 11);
    const std::size_t payloadBytes = (pd + 7) / 8;
    const std::size_t words = (payloadBytes + 1) / 2;
    if (8 + 2 * words > 4 * samples || 8 + 2 * words > in.size() - at) return std::nullopt;
    Bytes payload;
    for (std::size_t w = 0; w < words; ++w) {
      const unsigned word = WordAt(in, at + 8 + 2 * w, order);
      payload.push_back(static_cast<std::uint8_t>(word >> 8));
      payload.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    payload.resize(payloadBytes);
    const dts::HeaderResult parsed = dts::ParseCoreHeader(payload);
    if (!parsed.header || parsed.header->SamplesPerFrame() != static_cast<int>(samples) ||
        parsed.header->frameBytes > payloadBytes) {
      return std::nullopt;
    }
    payload.resize(parsed.header->frameBytes);
    return Event{true,
                 at,
                 8 + 2 * words,
                 order,
                 static_cast<int>(type),
                 (pc & 0x80) != 0,
                 static_cast<int>(pc >> 8 & 0x1F),
                 static_cast<int>(pc >> 13),
                 pd,
                 *parsed.header,
                 payload,
                 false};
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Bytes in(data + 1, data + size);
  const std::vector<Event> events = Scan(in, 0);
  Check(Scan(in, data[0]) == events, "the same events in pieces");

  std::uint64_t at = 0;
  for (const Event& e : events) {
    Check(e.offset == at && e.length > 0, "events cover every byte once, in order");
    at = e.offset + e.length;
    if (e.burst) {
      const std::optional<Event> read = BurstAt(in, e.offset);
      Check(read && *read == e, "a burst is what a plain reading finds there");
      continue;
    }
    bool zero = true;
    for (std::uint64_t i = e.offset; i < e.offset + e.length; ++i) {
      Check(!BurstAt(in, i), "no burst is passed over in a gap");
      zero = zero && in[i] == 0;
    }
    Check(e.allZero == zero, "a gap is all zero exactly when its bytes are");
  }
  Check(at == in.size(), "events cover every byte");
  return 0;
}

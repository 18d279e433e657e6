// Bytes per second of the stream scanner over a stream held in memory, pushed in pieces of 1 MiB
// as the programs read them, next to memcpy of the same bytes: a check (without conversion) must
// cost little beside reading the file once, and an extraction little beside copying it.
// Streams: 16be, 16le and 14le of CD frames (1792 bytes, on the word grid), 14le of 2048-byte
// frames (each one off the grid by a few bits), 16be of CD frames each followed by an extension
// substream (DTS-HD), and random bytes, where the scanner only searches; and inputs made to cost
// the search all they can: a valid header every 19 bytes (a frame's first 19 bytes over and over,
// or its header with 8 random bytes after each), and sync words alone, back to back.
//
//   build/bin/dts_scanner_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "aligned_buffer.h"
#include "dts_scanner.h"

namespace {

constexpr std::size_t kInputBytes = 32 * 1024 * 1024;
constexpr std::size_t kPieceBytes = 1024 * 1024;

void Random(std::uint8_t* p, std::size_t n, std::uint32_t seed) {
  std::mt19937 generator(seed);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(generator());
}

// A 16be frame of `frameBytes` bytes: 512 samples of stereo at 44100 Hz, random payload.
std::vector<std::uint8_t> Frame(std::uint32_t frameBytes, std::uint32_t seed) {
  std::vector<std::uint8_t> frame(frameBytes);
  Random(frame.data(), frame.size(), seed);
  const std::uint32_t fsize = frameBytes - 1;
  const std::uint8_t header[] = {0x7F,
                                 0xFE,
                                 0x80,
                                 0x01,
                                 0xFC,  // FTYPE 1, SHORT 31, CPF 0, NBLKS 15 (high bit)
                                 static_cast<std::uint8_t>(0x3C | fsize >> 12),
                                 static_cast<std::uint8_t>(fsize >> 4),
                                 static_cast<std::uint8_t>((fsize & 0xF) << 4 | 0x0),  // AMODE 2
                                 0xA2,  // AMODE, SFREQ 8, RATE 19 (high bits)
                                 0x60,  // RATE (low bits)
                                 0x00};
  std::memcpy(frame.data(), header, sizeof header);
  return frame;
}

// The 16be stream in `form`, filling `out` with whole words (the rest of the last frame cut).
void InForm(dts::Form form, const std::vector<std::uint8_t>& stream, AlignedBuffer& out) {
  const std::size_t n = out.size();
  std::uint8_t* o = out.data();
  if (form == dts::Form::k16be || form == dts::Form::k16le) {
    std::memcpy(o, stream.data(), n);
    for (std::size_t i = 0; form == dts::Form::k16le && i + 1 < n; i += 2)
      std::swap(o[i], o[i + 1]);
    return;
  }
  std::size_t bit = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    std::uint32_t word = 0;
    for (int k = 0; k < 14; ++k, ++bit) word = word << 1 | (stream[bit / 8] >> (7 - bit % 8) & 1U);
    if ((word & 0x2000) != 0) word |= 0xC000;
    o[i] = static_cast<std::uint8_t>(word & 0xFF);  // 14le
    o[i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
}

// An extension substream of `bytes` bytes (short sizes, a header of 16), random payload.
std::vector<std::uint8_t> Substream(std::uint32_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> substream(bytes);
  Random(substream.data(), substream.size(), seed);
  const std::uint32_t fsize = bytes - 1;
  const std::uint8_t header[] = {0x64,
                                 0x58,
                                 0x20,
                                 0x25,
                                 0x00,                                         // user bits
                                 static_cast<std::uint8_t>(0 << 6 | 15 >> 3),  // index 0, short
                                 static_cast<std::uint8_t>((15 & 7) << 5 | fsize >> 11),
                                 static_cast<std::uint8_t>(fsize >> 3),
                                 static_cast<std::uint8_t>((fsize & 7) << 5)};
  std::memcpy(substream.data(), header, sizeof header);
  return substream;
}

AlignedBuffer Input(const char* kind) {
  AlignedBuffer input(kInputBytes);
  const std::string what = kind;
  if (what == "random") {
    Random(input.data(), input.size(), 1);
    return input;
  }
  if (what == "header-every-19" || what == "header-every-19-varied") {
    // The first 19 bytes of a frame over and over, or its header with 8 random bytes after each.
    const std::vector<std::uint8_t> frame = Frame(1792, 3);
    if (what == "header-every-19-varied") Random(input.data(), input.size(), 2);
    for (std::size_t at = 0; at < input.size(); at += 19) {
      const std::size_t n = what == "header-every-19" ? 19 : 11;
      std::memcpy(input.data() + at, frame.data(), std::min(n, input.size() - at));
    }
    return input;
  }
  if (what == "sync-words") {
    const std::uint8_t sync[] = {0x7F, 0xFE, 0x80, 0x01};
    for (std::size_t at = 0; at < input.size(); at += 4) std::memcpy(input.data() + at, sync, 4);
    return input;
  }
  if (what == "16be-substreams") {
    std::vector<std::uint8_t> stream;
    for (std::uint32_t seed = 1; stream.size() < kInputBytes; seed += 2) {
      const std::vector<std::uint8_t> frame = Frame(1792, seed);
      const std::vector<std::uint8_t> substream = Substream(2048, seed + 1);
      stream.insert(stream.end(), frame.begin(), frame.end());
      stream.insert(stream.end(), substream.begin(), substream.end());
    }
    std::memcpy(input.data(), stream.data(), input.size());
    return input;
  }
  const std::uint32_t frameBytes = what == "14le-2048" ? 2048 : 1792;
  const dts::Form form = what == "16be"   ? dts::Form::k16be
                         : what == "16le" ? dts::Form::k16le
                                          : dts::Form::k14le;
  std::vector<std::uint8_t> stream;
  for (std::uint32_t seed = 1; stream.size() < kInputBytes + frameBytes; ++seed) {
    const std::vector<std::uint8_t> frame = Frame(frameBytes, seed);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  InForm(form, stream, input);
  return input;
}

class CountingSink : public dts::ScanSink {
 public:
  void OnFrame(const dts::Frame& frame) override {
    ++frames;
    benchmark::DoNotOptimize(frame.bytes.data());
  }
  void OnGap(const dts::Gap& /*gap*/) override { ++gaps; }
  std::int64_t frames = 0;
  std::int64_t gaps = 0;
};

void Scan(benchmark::State& state, const char* kind, bool convert) {
  const AlignedBuffer input = Input(kind);
  std::int64_t frames = 0;
  for (auto _ : state) {
    CountingSink sink;
    dts::Scanner scanner(sink, dts::kAllForms, convert);
    for (std::size_t at = 0; at < input.size(); at += kPieceBytes) {
      scanner.Push({input.data() + at, kPieceBytes});
    }
    scanner.Finish();
    frames = sink.frames;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInputBytes));
}

void Memcpy(benchmark::State& state) {
  const AlignedBuffer from = Input("random");
  AlignedBuffer to(kPieceBytes);
  for (auto _ : state) {
    for (std::size_t at = 0; at < from.size(); at += kPieceBytes) {
      std::memcpy(to.data(), from.data() + at, kPieceBytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInputBytes));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("memcpy", Memcpy);
  for (const char* kind : {"16be", "16le", "14le", "14le-2048", "16be-substreams", "random",
                           "header-every-19", "header-every-19-varied", "sync-words"}) {
    for (const bool convert : {false, true}) {
      const std::string name = std::string("scan/") + kind + (convert ? "/convert" : "/check");
      benchmark::RegisterBenchmark(name.c_str(), Scan, kind, convert);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

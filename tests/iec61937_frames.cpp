// Test driver for the IEC 61937 reading against real captures: reads a file in pieces of an
// awkward size, writes the DTS frames it finds back to back (the 16be stream they came from),
// and prints "FRAMES FIRST_OFFSET ORDER" (ORDER: le, be or none).
//
//   iec61937_frames <capture> <stream out>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "iec61937.h"

namespace {

class Writer : public dts::BurstSink {
 public:
  explicit Writer(std::FILE* out) : out_(out) {}
  void OnBurst(const dts::DtsBurst& burst) override {
    if (frames == 0) {
      first = burst.offset;
      order = burst.order == dts::WordOrder::kBig ? "be" : "le";
    }
    ++frames;
    if (std::fwrite(burst.frame.data(), 1, burst.frame.size(), out_) != burst.frame.size()) {
      failed = true;
    }
  }
  void OnGap(const dts::BurstGap& /*gap*/) override {}

  std::uint64_t frames = 0;
  std::uint64_t first = 0;
  const char* order = "none";
  bool failed = false;

 private:
  std::FILE* out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s <capture> <stream out>\n", argv[0]);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s or %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  Writer writer(out);
  dts::BurstScanner scanner(writer);
  // An odd piece size, so that bursts and preambles straddle the pieces.
  std::vector<std::uint8_t> piece(3001);
  std::size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
    scanner.Push({piece.data(), got});
  }
  scanner.Finish();
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (std::fclose(out) != 0 || writer.failed || readFailed) {
    std::fprintf(stderr, "%s: a read or write failed\n", argv[0]);
    return 1;
  }
  std::printf("%" PRIu64 " %" PRIu64 " %s\n", writer.frames, writer.first, writer.order);
  return 0;
}

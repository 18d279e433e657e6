// Test driver for the stream scanner against real streams: reads a file in pieces of an awkward
// size, writes its frames in the 16be form back to back (each with its extension substreams: the
// stream as it stands) and their core frames alone, and prints
// "FRAMES EXTENSION_BYTES FORM BROKEN SUBSTREAMS": the frames, the bytes of their substreams, the
// form found (or none), the broken stretches, and where substreams without a core stand
// (OFFSET:FORM, or none).
//
//   dts_scan_frames <stream> <frames out> <cores out>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dts_extension.h"
#include "dts_scanner.h"

namespace {

class Writer : public dts::ScanSink {
 public:
  Writer(std::FILE* frames, std::FILE* cores) : frames_(frames), cores_(cores) {}
  void OnFrame(const dts::Frame& frame) override {
    ++count;
    extensionBytes += frame.extensionBytes;
    const std::size_t core = frame.header.frameBytes;
    if (std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), frames_) != frame.bytes.size() ||
        std::fwrite(frame.bytes.data(), 1, core, cores_) != core) {
      failed = true;
    }
  }
  void OnGap(const dts::Gap& gap) override {
    if (gap.kind == dts::Gap::Kind::kBroken) ++broken;
  }

  std::uint64_t count = 0;
  std::uint64_t extensionBytes = 0;
  std::uint64_t broken = 0;
  bool failed = false;

 private:
  std::FILE* frames_;
  std::FILE* cores_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: %s <stream> <frames out> <cores out>\n", argv[0]);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* frames = std::fopen(argv[2], "wb");
  std::FILE* cores = std::fopen(argv[3], "wb");
  if (in == nullptr || frames == nullptr || cores == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s, %s or %s\n", argv[0], argv[1], argv[2], argv[3]);
    return 1;
  }
  Writer writer(frames, cores);
  dts::Scanner scanner(writer);
  dts::SubstreamSearch substreams;
  // An odd piece size, so that frames, substreams and their headers straddle the pieces.
  std::vector<std::uint8_t> piece(3001);
  std::size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
    scanner.Push({piece.data(), got});
    substreams.Push({piece.data(), got});
  }
  scanner.Finish();
  substreams.Finish();
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (std::fclose(frames) != 0 || std::fclose(cores) != 0 || writer.failed || readFailed) {
    std::fprintf(stderr, "%s: a read or write failed\n", argv[0]);
    return 1;
  }
  const std::optional<dts::Form> form = scanner.FoundForm();
  const std::optional<dts::SubstreamRun> run = substreams.Found();
  const std::string where =
      run ? std::to_string(run->offset) + ":" + std::string(dts::FormName(run->form)) : "none";
  std::printf("%" PRIu64 " %" PRIu64 " %s %" PRIu64 " %s\n", writer.count, writer.extensionBytes,
              form ? std::string(dts::FormName(*form)).c_str() : "none", writer.broken,
              where.c_str());
  return 0;
}

// Test tool: a DTS-HD stream made from a stream of core frames (16be, as ffmpeg's DTS encoder
// writes them): after each core frame, an extension substream of the size asked, with the short
// or the long sizes in its header (its sync word and the sizes that end it where the next core
// frame starts; the rest pseudo-random bytes, as the unit tests make them). With "alone", the
// substreams without the core frames: a stream of extension substreams only.
//
//   insert_substreams <core stream> <out> <short|long> <substream bytes> [alone]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dts_frames.h"
#include "test_files.h"

int main(int argc, char** argv) {
  const bool alone = argc == 6 && std::string(argv[5]) == "alone";
  if ((argc != 5 && !alone) ||
      (std::string(argv[3]) != "short" && std::string(argv[3]) != "long")) {
    std::fprintf(stderr, "Usage: %s <core stream> <out> <short|long> <substream bytes> [alone]\n",
                 argv[0]);
    return 2;
  }
  const Bytes in = ReadFile(argv[1]);
  const SubstreamFields fields{.longSizes = std::string(argv[3]) == "long" ? 1 : 0,
                               .bytes = std::atoi(argv[4])};
  Bytes out;
  std::size_t frames = 0;
  for (std::size_t at = 0; at < in.size(); ++frames) {
    // The core frame's sync word and its size (FSIZE, bits 46..59, plus one), read here as the
    // header's layout puts them, so that the stream is made without the code under test.
    if (at + 8 > in.size() || in[at] != 0x7F || in[at + 1] != 0xFE || in[at + 2] != 0x80 ||
        in[at + 3] != 0x01) {
      std::fprintf(stderr, "%s: no core frame at byte %zu\n", argv[0], at);
      return 1;
    }
    const std::size_t size = ((in[at + 5] & 3U) << 12 | in[at + 6] << 4 | in[at + 7] >> 4) + 1;
    if (at + size > in.size()) {
      std::fprintf(stderr, "%s: the frame at byte %zu is cut short\n", argv[0], at);
      return 1;
    }
    if (!alone)
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                 in.begin() + static_cast<std::ptrdiff_t>(at + size));
    const Bytes substream = MakeSubstream(fields, static_cast<std::uint32_t>(frames));
    out.insert(out.end(), substream.begin(), substream.end());
    at += size;
  }
  WriteFile(argv[2], out);
  std::printf("%zu\n", frames);
  return 0;
}

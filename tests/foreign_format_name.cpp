// Test driver for the names of foreign formats against files ffmpeg writes: reads the first bytes
// of a file and prints "NAME|DTS|COMMAND" (DTS: 1 for a container that may hold a DTS track, 0
// for audio to decode; COMMAND: the ffmpeg command line for it), or "none".
//
//   foreign_format_name <file>
#include <cstdio>
#include <vector>

#include "foreign_format.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: foreign_format_name <file>\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> head(formats::kBytesToName);
  head.resize(std::fread(head.data(), 1, head.size(), in));
  std::fclose(in);
  const auto format = formats::NameForeignFormat(head);
  if (!format) {
    std::printf("none\n");
    return 0;
  }
  const std::string line = formats::CommandLine(formats::FfmpegCommand(*format, argv[1]));
  std::printf("%.*s|%d|%s\n", static_cast<int>(format->name.size()), format->name.data(),
              format->mayHoldDts ? 1 : 0, line.c_str());
  return 0;
}

// Test driver for the WavPack reader against files the wavpack tool writes: reads a file (or,
// for "-", standard input, a pipe) in pieces of an awkward size, writes the samples as WAVE data
// bytes, the file's cuesheet tag to <tag out> (a named file's only), and prints
// "RATE CHANNELS SAMPLES MD5 DECODE_ERRORS" (MD5: matches, mismatch, missing, unchecked), or
// "refused ERROR" (1 not built, 2 read, 3 not WavPack, 4 not 16-bit, 5 lossy, 6 decode).
//
//   wavpack_samples <wv|-> <data out> <tag out>
#include <cstdio>
#include <string>
#include <vector>

#include "file.h"
#include "platform.h"
#include "wavpack_reader.h"

namespace {

const char* Md5Word(WavpackReader::Md5 md5) {
  switch (md5) {
    case WavpackReader::Md5::kMatches:
      return "matches";
    case WavpackReader::Md5::kMismatch:
      return "mismatch";
    case WavpackReader::Md5::kMissing:
      return "missing";
    case WavpackReader::Md5::kUnchecked:
      break;
  }
  return "unchecked";
}

bool WriteAll(const char* path, const void* bytes, std::size_t count) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, count, out) == count;
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wavpack_samples <wv|-> <data out> <tag out>\n");
    return 2;
  }
  const std::string path = argv[1];
  File file;
  if (path == "-") {
    file.Adopt(platform::DuplicateStandardInput(), File::Mode::kRead);
  } else if (!file.Open(path, File::Mode::kRead)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string tag = path == "-" ? std::string() : WavpackReader::CueSheetTagOf(path);
  if (!WriteAll(argv[3], tag.data(), tag.size())) return 1;
  WavpackReader reader;
  if (!reader.Open(file, {})) {
    std::printf("refused %d\n", static_cast<int>(reader.LastError()));
    return 0;
  }
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> buffer(65537);
  for (;;) {
    const std::size_t n = reader.Read(buffer.data(), buffer.size());
    data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < buffer.size()) break;
  }
  if (reader.LastError() != WavpackReader::Error::kNone) {
    std::printf("refused %d\n", static_cast<int>(reader.LastError()));
    return 0;
  }
  if (!WriteAll(argv[2], data.data(), data.size())) return 1;
  std::printf("%u %u %llu %s %llu\n", static_cast<unsigned>(reader.SampleRate()),
              static_cast<unsigned>(reader.Channels()),
              static_cast<unsigned long long>(reader.DeclaredSampleCount()),
              Md5Word(reader.Md5Result()), static_cast<unsigned long long>(reader.DecodeErrors()));
  return 0;
}

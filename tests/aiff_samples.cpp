// Test driver for the AIFF reader against real files: reads an AIFF or AIFC file in pieces of an
// awkward size, writes the samples as WAVE data bytes, and prints
// "CHANNELS RATE BITS COMPRESSION DECLARED_BYTES".
//
//   aiff_samples <aiff> <data out>
#include <cstdio>
#include <string>
#include <vector>

#include "aiff_reader.h"
#include "file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: aiff_samples <aiff> <data out>\n");
    return 2;
  }
  File file;
  AiffReader reader;
  if (!file.Open(argv[1], File::Mode::kRead) || !reader.Open(file)) {
    std::fprintf(stderr, "cannot read %s as AIFF (error %d)\n", argv[1],
                 static_cast<int>(reader.LastError()));
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  std::vector<unsigned char> buffer(4099);  // cuts samples at every read
  for (;;) {
    const std::size_t n = reader.Read(buffer.data(), buffer.size());
    if (std::fwrite(buffer.data(), 1, n, out) != n) return 1;
    if (n < buffer.size()) break;
  }
  if (std::fclose(out) != 0 || reader.Failed()) return 1;
  const WaveFormat& format = reader.Format();
  const std::string compression(reader.Compression().begin(), reader.Compression().end());
  std::printf("%u %u %u %s %llu\n", static_cast<unsigned>(format.channels),
              static_cast<unsigned>(format.sampleRate), static_cast<unsigned>(format.bitsPerSample),
              compression.c_str(), static_cast<unsigned long long>(reader.DeclaredDataSize()));
  return 0;
}

/*
 * Builds the exact bytes that tests feed to programs and readers, and moves them to and from files
 * in a directory of the test's own. The builders return plain byte vectors, so they nest: small
 * fields are joined into payloads, payloads are wrapped as chunks, and chunks become whole WAVE
 * files. The functions that give expected results work from the definition with simple loops, so a
 * test can compare the packing code with something that shares none of it.
 */
#include "test_files.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <unistd.h>

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  // The process id keeps test processes running at the same time apart, and the counter keeps
  // objects within one process apart.
  path_ = std::filesystem::temp_directory_path() /
          ("wavwrap-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // An earlier process with the same id may have left files here, and Names() would list them.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The overload that takes an error code reports a failed removal there instead of throwing out
  // of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Le16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes ChunkWithSize(const std::string& id, std::uint32_t size, const Bytes& payload) {
  Bytes chunk = Cat({Ascii(id), Le32(size), payload});
  // The pad follows the payload's real length, not `size`, and is not counted in the size field.
  if (payload.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}

Bytes Chunk(const std::string& id, const Bytes& payload) {
  return ChunkWithSize(id, static_cast<std::uint32_t>(payload.size()), payload);
}

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  // The low 8 bits of each output; the standard fixes this generator's sequence, so a seed gives
  // the same bytes with every library.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

Bytes SampleBytes(const std::vector<std::uint16_t>& samples) {
  Bytes bytes;
  bytes.reserve(2 * samples.size());
  for (std::uint16_t s : samples) {
    bytes.push_back(static_cast<std::uint8_t>(s));
    bytes.push_back(static_cast<std::uint8_t>(s >> 8));
  }
  return bytes;
}

Bytes CdWaveFile(const Bytes& data) {
  return Chunk(
      "RIFF",
      Cat({Ascii("WAVE"),
           Chunk("fmt ", Cat({Le16(1), Le16(2), Le32(44100), Le32(176400), Le16(4), Le16(16)})),
           Chunk("data", data)}));
}

Bytes ExpectedWaveFile(const std::vector<std::uint16_t>& samples) {
  const auto dataSize = static_cast<std::uint32_t>(2 * samples.size());
  // 38 is 4 for "WAVE", 8 + 18 for the fmt chunk and 8 for the data chunk's header.
  Bytes file = Cat({Ascii("RIFF"), Le32(38 + dataSize), Ascii("WAVE"), Ascii("fmt "), Le32(18),
                    // PCM, 2 channels, 44100 Hz, 176400 bytes/s, 4 bytes/frame, 16 bits, 18
                    Bytes{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,
                          0x04, 0x00, 0x10, 0x00, 0x12, 0x00},
                    Ascii("data"), Le32(dataSize)});
  for (std::uint16_t s : samples) {
    const Bytes le = Le16(s);
    file.insert(file.end(), le.begin(), le.end());
  }
  return file;
}

std::vector<std::uint16_t> ReferenceSamples(const Bytes& stream) {
  std::vector<std::uint16_t> samples;
  std::uint32_t word = 0;
  int bits = 0;
  for (std::uint8_t byte : stream) {
    for (int b = 7; b >= 0; --b) {
      word = word << 1 | ((byte >> b) & 1u);
      if (++bits == 14) {
        // Bit 13 is the sign of a 14-bit word and is copied into bits 14 and 15: 0x2000 becomes
        // 0xE000, while 0x1FFF stays as it is.
        samples.push_back(static_cast<std::uint16_t>((word & 0x2000) != 0 ? word | 0xC000 : word));
        word = 0;
        bits = 0;
      }
    }
  }
  return samples;
}

Bytes RoundTripPrefix(const Bytes& stream) {
  // Both divisions round down: 4 bytes hold 2 whole words, whose 28 bits fill 3 whole bytes.
  const std::size_t words = 8 * stream.size() / 14;
  return Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(14 * words / 8));
}

// Files and bytes for tests: a scratch directory per test, and helpers to spell out file contents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fresh directory that is removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names of what stands in it, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// Concatenates byte runs, so that a test can spell a file out piece by piece.
Bytes Cat(std::initializer_list<Bytes> parts);
// The ASCII bytes of a string (a chunk identifier, say).
Bytes Ascii(const std::string& text);
// 16- and 32-bit little-endian fields.
Bytes Le16(std::uint16_t value);
Bytes Le32(std::uint32_t value);
// A chunk: identifier, 32-bit size (the payload's length unless given), payload, pad byte if odd.
Bytes Chunk(const std::string& id, const Bytes& payload);
Bytes ChunkWithSize(const std::string& id, std::uint32_t size, const Bytes& payload);

// `count` pseudo-random bytes, the same for the same seed.
Bytes RandomBytes(std::size_t count, std::uint32_t seed);

// 16-bit little-endian samples as the bytes of a data chunk.
Bytes SampleBytes(const std::vector<std::uint16_t>& samples);

// A plain CD-audio WAVE file (a 16-byte "fmt " chunk, as most programs write it) holding `data`.
Bytes CdWaveFile(const Bytes& data);

// The bytes a file carrying `samples` must hold under our fixed CD-audio format.
Bytes ExpectedWaveFile(const std::vector<std::uint16_t>& samples);

// The samples that carry `stream`, worked out one bit at a time.
std::vector<std::uint16_t> ReferenceSamples(const Bytes& stream);

// The first floor(14 * floor(8L / 14) / 8) bytes of a stream of L bytes: what survives a round
// trip.
Bytes RoundTripPrefix(const Bytes& stream);

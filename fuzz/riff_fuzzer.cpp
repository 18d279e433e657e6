// Our RIFF layer's chunk search on arbitrary bytes: finding the "RIFF" chunk of form "WAVE",
// then chunks inside it one after the other, reading into them and ascending out of them. Every
// step must find what a plain walk over the same bytes finds, and leave the same position.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "file.h"
#include "harness.h"
#include "reference_riff.h"
#include "riff.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpHarness();
  return 0;
}

namespace {

bool Same(const riff::ChunkInfo& chunk, const ReferenceChunk& reference) {
  return chunk.id == reference.id && chunk.size == reference.size &&
         chunk.dataOffset == reference.dataOffset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  const std::string path = Scratch() / "in.riff";
  WriteFile(path, bytes);

  File source;
  Check(source.Open(path, File::Mode::kRead), "the file opens");
  riff::RiffReader file(source);
  ReferenceRiff reference(bytes);

  riff::ChunkInfo wave;
  wave.formType = riff::FourCC("WAVE");
  const auto expectedWave = reference.DescendRiff(wave.formType);
  Check(file.DescendRiff(wave) == expectedWave.has_value(), "DescendRiff finds what it must");
  if (!expectedWave) return 0;
  Check(Same(wave, *expectedWave), "the RIFF chunk");
  Check(file.Position() == reference.Position(), "the position after DescendRiff");

  // The order in which wavunwrap looks, and then chunks that taggers append.
  for (const std::uint32_t id :
       {riff::FourCC("fmt "), riff::FourCC("data"), riff::FourCC("LIST"), riff::FourCC("id3 ")}) {
    riff::ChunkInfo chunk;
    chunk.id = id;
    const auto expected = reference.DescendChunk(id, *expectedWave);
    Check(file.DescendChunk(chunk, wave) == expected.has_value(),
          "DescendChunk finds what it must");
    if (!expected) return 0;  // where a failed search leaves the file is not promised
    Check(Same(chunk, *expected), "the chunk found");
    Check(file.Position() == reference.Position(), "the position after DescendChunk");

    // Into the chunk: a few bytes, or all of a small one.
    std::array<std::uint8_t, 64> read;
    const std::size_t want = chunk.size < read.size() ? chunk.size : read.size() - 1;
    const std::size_t got = file.Read(read.data(), want);
    const Bytes expectedRead = reference.Read(want);
    Check(got == expectedRead.size(), "the count read");
    Check(Bytes(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got)) == expectedRead,
          "the bytes read");

    Check(file.Ascend(chunk) == reference.Ascend(*expected), "Ascend");
    Check(file.Position() == reference.Position(), "the position after Ascend");
  }
  return 0;
}

// wavunwrap on arbitrary bytes as its input file. Whatever the bytes, it must not crash or hang,
// and the stream it writes, its exit status and its header line must be what a plain reading of
// the same bytes gives; a file it refuses leaves no output behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "file.h"
#include "harness.h"
#include "reference_riff.h"
#include "unwrap.h"
#include "wave_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  const std::string input = Scratch() / "in.wav";
  const std::string output = input + ".dts";
  WriteFile(input, file);
  std::filesystem::remove(output);
  const auto expected = ReferenceUnwrapOf(file);

  // The reader on its own: whether it opens, and the format and data it hands out.
  {
    File source;
    Check(source.Open(input, File::Mode::kRead), "the file opens");
    WaveReader reader;
    const bool opened = reader.Open(source);
    Check(opened == expected.has_value(), "WaveReader::Open accepts what it must");
    if (opened) {
      Check(HeaderLine(reader.Format()) == expected->headerLine, "the header line");
      Bytes samples;
      std::uint8_t block[333];  // an odd size, so that reads end anywhere
      for (std::size_t n; (n = reader.Read(block, sizeof block)) > 0;) {
        samples.insert(samples.end(), block, block + n);
      }
      Check(samples.size() % 2 == (expected->oddData ? 1u : 0u), "the data ends where it must");
    }
  }

  // The whole program.
  const char* argv[] = {"wavunwrap", input.c_str(), nullptr};
  const int status = RunUnwrap(2, argv);
  if (!expected) {
    Check(status == kExitFailure, "a refused file gives status 1");
    Check(!std::filesystem::exists(output), "a refused file leaves no output");
    return 0;
  }
  Check(status == (expected->oddData ? kExitFailure : kExitOk), "the exit status");
  Check(ReadFile(output) == expected->stream, "the stream written");
  return 0;
}

// wavwrap and then wavunwrap on an arbitrary stream. The WAVE file must hold exactly the samples
// that carry the stream under true sizes, and what comes back must be the stream's first
// floor(14 * floor(8L / 14) / 8) bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness.h"
#include "unwrap.h"
#include "wrap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes stream(data, data + size);
  const std::string input = Scratch() / "in.dts";
  const std::string wave = input + ".wav";
  WriteFile(input, stream);

  const char* wrapArgv[] = {"wavwrap", input.c_str(), nullptr};
  Check(RunWrap(2, wrapArgv) == kExitOk, "wavwrap succeeds");
  Check(ReadFile(wave) == ExpectedWaveFile(ReferenceSamples(stream)), "the WAVE file");

  const char* unwrapArgv[] = {"wavunwrap", wave.c_str(), nullptr};
  Check(RunUnwrap(2, unwrapArgv) == kExitOk, "wavunwrap succeeds");
  Check(ReadFile(wave + ".dts") == RoundTripPrefix(stream), "the stream comes back");
  return 0;
}

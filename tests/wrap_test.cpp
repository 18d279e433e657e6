// The parts of wavwrap's entry that a command-line test cannot reach: the RIFF size limit, which
// only a lowered limit can show without writing 4 GiB.
#include "wrap.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

TEST(RunWrap, StopsAtTheSizeLimitWithTrueSizesAndAnError) {
  ScratchDir dir;
  const Bytes stream = RandomBytes(7000, 5);  // 4000 samples, 8000 bytes of data
  WriteFile(dir / "big.dts", stream);
  const std::string input = dir / "big.dts";
  const char* argv[] = {"wavwrap", input.c_str(), nullptr};

  testing::internal::CaptureStdout();
  const int status = RunWrap(2, argv, 38 + 4096);
  const std::string text = testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, 1);
  EXPECT_EQ(text, "Creating " + input + ".wav\nWAV Header: 2 channels 44100 Hz 16 bits\n\n" +
                      "ERROR: " + input + " is too large for a WAVE file\n");
  auto samples = ReferenceSamples(stream);
  samples.resize(2048);
  EXPECT_EQ(ReadFile(input + ".wav"), ExpectedWaveFile(samples));
}

TEST(RunWrap, AStreamThatEndsExactlyAtTheLimitIsFine) {
  ScratchDir dir;
  const Bytes stream = RandomBytes(7 * 512, 6);  // 2048 samples, 4096 bytes of data
  WriteFile(dir / "s.dts", stream);
  const std::string input = dir / "s.dts";
  const char* argv[] = {"wavwrap", input.c_str(), nullptr};

  testing::internal::CaptureStdout();
  const int status = RunWrap(2, argv, 38 + 4096);
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(input + ".wav"), ExpectedWaveFile(ReferenceSamples(stream)));
}

}  // namespace

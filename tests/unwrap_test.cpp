// The parts of wavunwrap's entry that a command-line test cannot reach: what one call in a
// process leaves for the next.
#include "unwrap.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

int Unwrap(const std::string& input) {
  const char* argv[] = {"wavunwrap", input.c_str(), nullptr};
  testing::internal::CaptureStdout();
  const int status = RunUnwrap(2, argv);
  testing::internal::GetCapturedStdout();
  return status;
}

// Found by the round-trip fuzzer when the packer was process-wide: the 6 bits that a one-sample
// stream leaves unfinished became the first bits of the next call's stream. Each run owns its
// packer now; this keeps it so.
TEST(RunUnwrap, EveryCallStartsAStreamOfItsOwn) {
  ScratchDir dir;
  WriteFile(dir / "one.wav", CdWaveFile({0xFF, 0x1F}));              // 0x1FFF: 7F, 6 bits over
  WriteFile(dir / "two.wav", CdWaveFile({0xFF, 0x1F, 0x00, 0xE8}));  // 0x1FFF 0xE800: 7F FE 80
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Unwrap(dir / "one.wav"), 0);
    ASSERT_EQ(Unwrap(dir / "two.wav"), 0);
    EXPECT_EQ(ReadFile(dir / "one.wav.dts"), Bytes{0x7F}) << round;
    EXPECT_EQ(ReadFile(dir / "two.wav.dts"), (Bytes{0x7F, 0xFE, 0x80})) << round;
  }
}

}  // namespace

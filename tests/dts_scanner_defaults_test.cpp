// The Scanner as a caller gets it with nothing but a sink: every form searched, and frames handed
// over in the 16be form (what an extraction writes).
#include <gtest/gtest.h>

#include <vector>

#include "dts_frames.h"
#include "dts_scanner.h"

namespace {

TEST(DtsScannerDefaults, FindsEveryFormAndHandsOverThe16beFrames) {
  const Bytes a = MakeFrame({}, 1);
  const Bytes b = MakeFrame({}, 2);
  for (const TestForm form : {TestForm::k16be, TestForm::k16le, TestForm::k14be, TestForm::k14le}) {
    SCOPED_TRACE(static_cast<int>(form));
    struct Frames : dts::ScanSink {
      void OnFrame(const dts::Frame& f) override {
        seen.emplace_back(f.bytes.begin(), f.bytes.end());
      }
      void OnGap(const dts::Gap& /*gap*/) override {}
      std::vector<Bytes> seen;
    } frames;
    dts::Scanner scanner(frames);
    scanner.Push(InForm(Cat({a, b}), form));
    scanner.Finish();
    EXPECT_EQ(frames.seen, (std::vector<Bytes>{a, b}));
  }
}

}  // namespace

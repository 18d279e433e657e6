// Run by ctest, a test that skips says why in a line of its own in the folder named by
// WAVWRAP_SKIP_LOG: ctest shows no output of a test that did not fail, and prints these lines
// after the run instead (skip_reasons.cmake). Linked into every GoogleTest program, where it
// registers itself before main() runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class SkipLog : public testing::EmptyTestEventListener {
 public:
  // The test's name is taken here: gtest reports a result while it holds the lock that
  // current_test_info() takes.
  void OnTestStart(const testing::TestInfo& test) override {
    name_ = std::string(test.test_suite_name()) + "." + test.name();
  }

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.skipped()) return;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read while only the test itself runs
    const char* folder = std::getenv("WAVWRAP_SKIP_LOG");
    if (folder == nullptr || *folder == '\0') return;
    const std::string name = name_.empty() ? "?" : name_;
    std::string reason = result.message();
    for (char& c : reason) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    // A file for each test, named after it (a parameterised test's '/' made '_'), so that tests
    // running side by side never write into one file.
    std::string file = name;
    for (char& c : file) {
      if (c == '/') c = '_';
    }
    std::ofstream(std::string(folder) + "/" + file + ".txt", std::ios::app)
        << name << '\t' << reason << '\n';
  }

 private:
  std::string name_;
};

// gtest owns the listener once it is appended.
const bool kRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(
      new SkipLog);  // NOLINT(cppcoreguidelines-owning-memory)
  return true;
}();

}  // namespace

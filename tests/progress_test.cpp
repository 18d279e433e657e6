#include "progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A spinner on a clock that the test moves, writing into a string.
struct FakeConsole {
  std::int64_t now = 1000;
  int reads = 0;
  std::string text;
  Spinner spinner{[this] {
                    ++reads;
                    return now;
                  },
                  [this](std::string_view s) { text += s; }};
};

TEST(Spinner, FirstCallOnlyStartsTheClock) {
  FakeConsole console;
  console.spinner.ShowProgress();
  EXPECT_EQ(console.text, "");
}

TEST(Spinner, UpdatesOnlyAfterMoreThan333Ms) {
  FakeConsole console;
  console.spinner.ShowProgress();
  console.now += 333;
  console.spinner.ShowProgress();
  EXPECT_EQ(console.text, "");
  console.now += 1;
  console.spinner.ShowProgress();
  EXPECT_EQ(console.text, "\r/");
  console.now += 333;  // counted from the last update, not the first call
  console.spinner.ShowProgress();
  EXPECT_EQ(console.text, "\r/");
}

TEST(Spinner, TurnsThroughEightCharactersAndWraps) {
  FakeConsole console;
  console.spinner.ShowProgress();
  for (int i = 0; i < 10; ++i) {
    console.now += 334;
    console.spinner.ShowProgress();
  }
  EXPECT_EQ(console.text, "\r/\r-\r\\\r|\r/\r-\r\\\r|\r/\r-");
}

TEST(Spinner, TheLastUpdateIsTheThirdReadingOfTheClock) {
  // A slow console write between readings must not make the next update come early.
  std::int64_t now = 0;
  std::string text;
  int reads = 0;
  Spinner spinner(
      [&] {
        ++reads;
        if (reads == 4) now += 100;  // the re-read after a decision to update is later
        return now;
      },
      [&](std::string_view s) { text += s; });
  spinner.ShowProgress();  // reads 1 and 2
  now = 334;
  spinner.ShowProgress();  // read 3 decides, read 4 (434) is stored
  EXPECT_EQ(text, "\r/");
  now = 434 + 333;
  spinner.ShowProgress();
  EXPECT_EQ(text, "\r/");
  now = 434 + 334;
  spinner.ShowProgress();
  EXPECT_EQ(text, "\r/\r-");
}

// Each run owns its spinner: one that has turned leaves nothing to the next, which starts on the
// first character after its own quiet start.
TEST(Spinner, EverySpinnerStartsOnItsOwn) {
  FakeConsole first;
  first.spinner.ShowProgress();
  first.now += 334;
  first.spinner.ShowProgress();
  FakeConsole second;
  second.now = first.now + 10000;
  second.spinner.ShowProgress();  // only starts the clock
  second.now += 334;
  second.spinner.ShowProgress();
  EXPECT_EQ(first.text, "\r/");
  EXPECT_EQ(second.text, "\r/");
}

TEST(Spinner, EndProgressEndsTheLineThroughTheSink) {
  FakeConsole console;
  console.spinner.ShowProgress();
  console.now += 334;
  console.spinner.ShowProgress();
  console.spinner.EndProgress();
  EXPECT_EQ(console.text, "\r/\n");
}

TEST(ProcessMillis, NeverGoesBack) {
  const std::int64_t first = ProcessMillis();
  EXPECT_GE(first, 0);
  EXPECT_GE(ProcessMillis(), first);
}

}  // namespace

// A line of progress on a clock that the test moves, writing into a string.
struct FakeTerminal {
  std::int64_t now = 5000;
  int asked = 0;  // how often the line's text was asked for
  std::string text;
  ProgressLine line{[this] { return now; }, [this](std::string_view s) { text += s; }};
  void Update(const std::string& shown) {
    line.Update([this, shown] {
      ++asked;
      return shown;
    });
  }
};

// Nothing for work of under 2 s; then the line, rewritten in place at most every 250 ms, what is
// left of a longer one blanked; and blanked before anything else is printed.
TEST(ProgressLine, ShowsWorkPast2SecondsInPlaceAndBlanksItself) {
  FakeTerminal t;
  t.Update("dtscd: a.flac: 10%");
  t.now += ProgressLine::kDelayMs - 1;
  t.Update("dtscd: a.flac: 50%");
  EXPECT_EQ(t.text, "");
  EXPECT_EQ(t.asked, 0);  // the text is made only when it is shown
  t.now += 1;
  t.Update("dtscd: a.flac: 51%");
  EXPECT_EQ(t.text, "\rdtscd: a.flac: 51%");
  t.now += ProgressLine::kEveryMs - 1;
  t.Update("dtscd: a.flac: 52%");
  EXPECT_EQ(t.asked, 1);
  t.now += 1;
  t.Update("dtscd: b: 1%");
  EXPECT_EQ(t.text, "\rdtscd: a.flac: 51%\rdtscd: b: 1%      \rdtscd: b: 1%");
  t.text.clear();
  t.line.Clear();
  EXPECT_EQ(t.text, "\r            \r");
  t.text.clear();
  t.line.Clear();  // nothing shown: nothing to blank
  t.line.Above([&t] { t.text += "report\n"; });
  EXPECT_EQ(t.text, "report\n");
  // Shown again at once after a blank, then blanked before what is printed above it.
  t.Update("dtscd: c: 2%");
  t.line.Above([&t] { t.text += "report\n"; });
  EXPECT_EQ(t.text, "report\n\rdtscd: c: 2%\r            \rreport\n");
}

// On a terminal the spinner must turn while the program works, so every update has to reach the
// terminal at once rather than wait in a buffer until the program exits; and a stream must never
// go to one.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dts_frames.h"
#include "fifo_writer.h"
#include "run_program.h"
#include "test_files.h"

namespace {

// What the terminal shows, added to `text`, until it holds `wanted` (when given), the terminal
// closes, or `ms` milliseconds have passed. True when `text` holds `wanted`.
bool ReadUntil(int fd, std::string& text, std::string_view wanted, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (!wanted.empty() && text.find(wanted) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Everything the terminal shows within `ms` milliseconds, or until it closes.
std::string ReadFor(int fd, int ms) {
  std::string text;
  ReadUntil(fd, text, {}, ms);
  return text;
}

TEST(WavwrapOnATerminal, TheSpinnerShowsWhileTheProgramRuns) {
  const char* other = std::getenv("WAVWRAP");  // NOLINT(concurrency-mt-unsafe): no one sets it
  if (other != nullptr && *other != '\0') GTEST_SKIP() << "needs the program built here";
  ScratchDir dir;
  const std::string fifo = dir / "live.dts";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  ProgramStart start(CommandLine(WAVWRAP_PATH, {"live.dts"}));
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) start.Fail(errno);
    start.Become();
  }
  // A program that cannot start, or ends before it opens its input, fails the test here rather
  // than leaving it waiting for a reader of the FIFO.
  const std::string failure = start.Outcome();
  FifoWriter feed;
  if (!failure.empty() || !feed.Open(fifo, 60, pid)) {
    const std::string shown = ReadFor(terminal, 500);
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(terminal);
    FAIL() << (failure.empty() ? "wavwrap never opened its input" : failure)
           << "; the terminal shows: " << shown;
  }
  // Batches before and after the spinner's first 334 ms, with the stream still open: a piece
  // every 50 ms until the first turn shows, which ends the wait at once. The deadline only keeps
  // a spinner that never reaches the terminal from hanging the test.
  const Bytes chunk = RandomBytes(4 << 20, 1);
  ASSERT_TRUE(feed.Write(chunk));
  const Bytes piece(chunk.begin(), chunk.begin() + (64 << 10));
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ReadUntil(terminal, shown, "\r/", 50) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(feed.Write(piece));
  }
  feed.Close();
  ReadFor(terminal, 5000);  // to the program's end, when the terminal closes
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);

  EXPECT_NE(shown.find("\r/"), std::string::npos) << "shown so far: " << shown;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A stream on a terminal is noise: `extract -o -` refuses, says why on standard error, and fails.
TEST(DtscdOnATerminal, ExtractToStandardOutputWritesNoStreamToATerminal) {
  const char* other = std::getenv("DTSCD");  // NOLINT(concurrency-mt-unsafe): no one sets it
  if (other != nullptr && *other != '\0') GTEST_SKIP() << "needs the program built here";
  ScratchDir dir;
  WriteFile(dir / "s.dts", MakeStream(FrameFields{}, 3, 1));

  ProgramStart start(CommandLine(DTSCD_PATH, {"extract", "-o", "-", "s.dts"}));
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) start.Fail(errno);
    start.Become();
  }
  const std::string failure = start.Outcome();
  const std::string shown = ReadFor(terminal, 5000);  // to the program's end
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);

  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(shown,
            "dtscd: standard output: is a terminal, where a stream is noise; nothing written "
            "(send it to a file or a pipe: -o - >FILE, or -o - | ...)\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Work past 2 s shows how far it has come on standard error, a terminal's; the line is blanked
// before the report, which starts on a clean line.
TEST(DtscdOnATerminal, ALongCheckShowsItsProgressAndBlanksItBeforeTheReport) {
  const char* other = std::getenv("DTSCD");  // NOLINT(concurrency-mt-unsafe): no one sets it
  if (other != nullptr && *other != '\0') GTEST_SKIP() << "needs the program built here";
  ScratchDir dir;
  const std::string fifo = dir / "live.dts";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  ProgramStart start(CommandLine(DTSCD_PATH, {"check", "live.dts"}));
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) start.Fail(errno);
    start.Become();
  }
  const std::string failure = start.Outcome();
  FifoWriter feed;
  if (!failure.empty() || !feed.Open(fifo, 60, pid)) {
    const std::string shown = ReadFor(terminal, 500);
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(terminal);
    FAIL() << (failure.empty() ? "dtscd never opened its input" : failure)
           << "; the terminal shows: " << shown;
  }
  // Frames every 50 ms until the line shows (after 2 s), then the end of the input. A pipe's
  // size is not known: the line counts what was read.
  const Bytes frames = MakeStream(FrameFields{}, 40, 1);
  std::string shown;
  const std::string line = "\rdtscd: live.dts: ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ReadUntil(terminal, shown, line, 50) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(feed.Write(frames));
  }
  feed.Close();
  ReadUntil(terminal, shown, "verdict", 5000);
  ReadFor(terminal, 5000);  // to the program's end, when the terminal closes
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);

  // The last line shown, "dtscd: live.dts: N MiB read", blanked by as many spaces.
  const std::size_t report = shown.find("live.dts: stream file");
  ASSERT_NE(report, std::string::npos) << "shown: " << shown;
  const std::size_t last = shown.rfind(line, report);
  ASSERT_NE(last, std::string::npos) << "shown: " << shown;
  const std::size_t end = shown.find(" MiB read", last);
  ASSERT_NE(end, std::string::npos) << "shown: " << shown;
  std::string blank(1, '\r');
  blank.append(end + 9 - last - 1, ' ');
  blank += '\r';
  EXPECT_EQ(shown.substr(end + 9, report - end - 9), blank) << "shown: " << shown;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
}

}  // namespace

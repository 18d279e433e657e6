// On a terminal the spinner must turn while the program works, so every update has to reach the
// terminal at once rather than wait in a buffer until the program exits.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fifo_writer.h"
#include "run_program.h"
#include "test_files.h"

namespace {

// Everything the terminal shows within `ms` milliseconds.
std::string ReadFor(int fd, int ms) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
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
  const Bytes chunk = RandomBytes(4 << 20, 1);
  // Batches before and after the spinner's first 334 ms, with the stream still open.
  ASSERT_TRUE(feed.Write(chunk));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(feed.Write(chunk));
  const std::string shown = ReadFor(terminal, 2000);
  feed.Close();
  ReadFor(terminal, 1000);
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);

  EXPECT_NE(shown.find("\r/"), std::string::npos) << "shown so far: " << shown;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

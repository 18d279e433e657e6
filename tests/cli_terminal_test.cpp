// On a terminal the spinner must turn while the program works, so every update has to reach the
// terminal at once rather than wait in a buffer until the program exits; a stream must never go
// to one; and dtscd's messages and reports reach it as whole characters, whichever of its two
// streams goes there (a Windows console, under Wine, as much as a Linux terminal).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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

// What a terminal shows of the bytes it was sent, as text. Wine's console draws on it with
// escape sequences: the cursor hidden and shown again, the rest of a line cleared, the cursor
// moved over blanks ("\x1b[3C" for three); any other stays, for the test to show. A line ends
// in "\r\n" there, and the terminal adds a "\r" of its own, as it does to a Linux program's "\n".
// The escape sequence ESC [ ... that starts at bytes[i] as text, for Shown(); `i` moves to its
// last byte. False for one cut short.
bool ShownEscape(std::string_view bytes, std::size_t& i, std::string& text) {
  std::size_t end = i + 2;
  while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
  if (end == bytes.size()) return false;
  const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
  const char command = bytes[end];
  const bool cursor = (command == 'l' || command == 'h') && parameters == "?25";
  if (command == 'C') {
    text.append(parameters.empty() ? 1 : std::stoul(std::string(parameters)), ' ');
  } else if (!cursor && !(command == 'K' && parameters.empty())) {
    text.append(bytes.substr(i, end + 1 - i));
  }
  i = end;
  return true;
}

std::string Shown(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.substr(i, 2) == "\x1b[") {
      if (!ShownEscape(bytes, i, text)) break;
      continue;
    }
    const std::size_t next = bytes[i] == '\r' ? bytes.find_first_not_of('\r', i) : i;
    if (next != i && next != std::string_view::npos && bytes[next] == '\n') {
      i = next - 1;  // a line's end, which its "\n" says
      continue;
    }
    text += bytes[i];
  }
  return text;
}

// What dtscd, started with `args` in `dir`, showed on a terminal that its standard output, its
// standard error, or both go to, and what it wrote to the pipe that the other one goes to.
struct OnATerminal {
  std::string shown;
  std::string piped;
  int status = -1;
};

OnATerminal RunOnATerminal(const std::vector<std::string>& args, const ScratchDir& dir, bool output,
                           bool errors) {
  OnATerminal result;
  ProgramStart start(CommandLine(ProgramPath("DTSCD", DTSCD_PATH), args));
  int pipe[2] = {-1, -1};
  EXPECT_EQ(::pipe(pipe), 0);
  // Wide enough that no line wraps.
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 250;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty";
    return result;
  }
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) start.Fail(errno);
    const int none = open("/dev/null", O_RDONLY);
    if (none < 0 || dup2(none, 0) < 0) start.Fail(errno);
    if (!output && dup2(pipe[1], 1) < 0) start.Fail(errno);
    if (!errors && dup2(pipe[1], 2) < 0) start.Fail(errno);
    close(pipe[0]);
    close(pipe[1]);
    start.Become();
  }
  close(pipe[1]);
  const std::string failure = start.Outcome();
  std::thread drain([&] {
    char buffer[4096];
    for (ssize_t n = 0; (n = read(pipe[0], buffer, sizeof buffer)) > 0;) {
      result.piped.append(buffer, static_cast<std::size_t>(n));
    }
  });
  result.shown = Shown(ReadFor(terminal, 20000));  // to the program's end
  drain.join();
  close(pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  EXPECT_TRUE(failure.empty()) << failure;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The names hold characters of two and three bytes in UTF-8. A Windows console shows UTF-8 only
// where its code page is 65001 and only where each character comes in one write: standard error
// was garbled wherever standard output was redirected ("Caf\u251C\u2310"), and showed a U+FFFD
// for every byte of each character where both went to the console.
class DtscdMessagesOnATerminal : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir / name, stream); }
  std::string Wrote(const std::string& to) const {
    return "dtscd: " + name + ": wrote 3 frames (" + std::to_string(stream.size()) +
           " bytes) of 16be from the 16be form to " + to + "\n";
  }
  const std::string name =
      "Caf\xC3\xA9 \xE2\x80\x93 \xC3\x91"
      "and\xC3\xBA.dts";
  const std::string other =
      "\xC3\x91"
      "and\xC3\xBA.dts";
  const Bytes stream = MakeStream(FrameFields{}, 3, 1);
  ScratchDir dir;
};

// A stream on a terminal is noise: `extract -o -` refuses, says why on standard error, and fails.
TEST_F(DtscdMessagesOnATerminal, ExtractToStandardOutputWritesNoStreamToATerminal) {
  const OnATerminal r = RunOnATerminal({"extract", "-o", "-", name}, dir, true, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.shown,
            "dtscd: standard output: is a terminal, where a stream is noise; nothing written "
            "(send it to a file or a pipe: -o - >FILE, or -o - | ...)\n");
}

// A stream to a file or a pipe, and the message on the terminal ("extract -o - x > y.dts").
TEST_F(DtscdMessagesOnATerminal, AMessageIsWholeWhereOnlyStandardErrorIsThere) {
  const OnATerminal r = RunOnATerminal({"extract", "-o", "-", name}, dir, false, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.shown, Wrote("standard output"));
  EXPECT_TRUE(Bytes(r.piped.begin(), r.piped.end()) == stream);
}

// A message to a file or a pipe keeps the bytes printed, and "\n" alone.
TEST_F(DtscdMessagesOnATerminal, AMessageRedirectedIsItsBytes) {
  const OnATerminal r = RunOnATerminal({"extract", "-o", other, name}, dir, true, false);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.shown, "");
  EXPECT_EQ(r.piped, Wrote(other));
}

// Both on the terminal: the report, then the message where it came, then the rest, each whole.
TEST_F(DtscdMessagesOnATerminal, TheReportAndMessagesShowWholeAndInTheirOrder) {
  const std::string missing = "missing \xC3\xA9.dts";
  const OnATerminal r = RunOnATerminal({"check", name, missing}, dir, true, true);
  EXPECT_EQ(r.status, 1);
  // The first report's name, the message whole on a line of its own, the second report's name,
  // the total.
  std::size_t at = 0;
  for (const std::string& piece :
       {name + ": ", "\ndtscd: " + missing + ": cannot open it: No such file or directory\n",
        "\n" + missing + ": ", std::string("\ntotal: ")}) {
    const std::size_t found = r.shown.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "no \"" << piece << "\" after byte " << at << " of:\n"
                                        << r.shown;
    if (found == std::string::npos) break;
    at = found + piece.size();
  }
  EXPECT_TRUE(r.shown.starts_with(name)) << r.shown;
  EXPECT_EQ(r.piped, "");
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

// The platform layer's calls on names, in-process: what stands under a name, and removing and
// renaming what is there, each with the result its declaration promises; the width of a pipe;
// and the guard that holds the interrupting signals back while several names are given.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <pthread.h>
#endif

#include "platform.h"
#include "test_files.h"

namespace {

using platform::PathKind;

TEST(PlatformFiles, KindOfWhatStandsUnderAName) {
  ScratchDir dir;
  WriteFile(dir / "file", {1, 2, 3});
  std::filesystem::create_directory(dir / "directory");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_symlink(dir / "nothing", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    PathKind kind;
  } cases[] = {
      {"missing", PathKind::kMissing},  {"file", PathKind::kFile},      {"link", PathKind::kFile},
      {"directory", PathKind::kOther},  {"dangling", PathKind::kOther}, {"fifo", PathKind::kOther},
      {"file/below", PathKind::kOther},  // a file cannot hold a name
  };
  for (const auto& c : cases) EXPECT_EQ(platform::KindOfPath(dir / c.name), c.kind) << c.name;
}

// A pipe is widened to the size asked for, or to the largest the system allows below it (as
// root, past /proc/sys/fs/pipe-max-size); one already as wide stays, and a file is no pipe.
TEST(PlatformFiles, WidenPipeGivesAPipeTheRoomAskedFor) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int before = fcntl(ends[1], F_GETPIPE_SZ);
  if (before < 0) GTEST_SKIP() << "the system does not tell a pipe's size";
  EXPECT_EQ(platform::WidenPipe(ends[1], 256 * 1024), 256u * 1024);
  EXPECT_EQ(fcntl(ends[0], F_GETPIPE_SZ), 256 * 1024);               // one pipe, whichever end
  EXPECT_EQ(platform::WidenPipe(ends[0], 128 * 1024), 256u * 1024);  // never narrower
  EXPECT_EQ(fcntl(ends[0], F_GETPIPE_SZ), 256 * 1024);
  // Past the limit of the system: the limit, unless the caller may pass it (root may).
  std::size_t limit = 0;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> limit;
  if (limit >= 256 * 1024) {
    const std::size_t most = platform::WidenPipe(ends[1], 4 * limit);
    EXPECT_TRUE(most == limit || most == 4 * limit) << most << " for a limit of " << limit;
    EXPECT_EQ(static_cast<std::size_t>(fcntl(ends[1], F_GETPIPE_SZ)), most);
  }
  close(ends[0]);
  close(ends[1]);

  ScratchDir dir;
  WriteFile(dir / "file", {1, 2, 3});
  const int file = open((dir / "file").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  EXPECT_EQ(platform::WidenPipe(file, 1024 * 1024), 0u);
  close(file);
}

TEST(PlatformFiles, RemoveFileSaysWhetherItRemovedOne) {
  ScratchDir dir;
  WriteFile(dir / "file", {1});
  EXPECT_TRUE(platform::RemoveFile(dir / "file"));
  EXPECT_EQ(platform::KindOfPath(dir / "file"), PathKind::kMissing);
  EXPECT_FALSE(platform::RemoveFile(dir / "file"));
}

TEST(PlatformFiles, RenameReplacesWhatTheNewNameHeld) {
  ScratchDir dir;
  WriteFile(dir / "new", {1, 2});
  WriteFile(dir / "old", {3});
  EXPECT_TRUE(platform::RenameReplacing(dir / "new", dir / "old"));
  EXPECT_EQ(ReadFile(dir / "old"), (Bytes{1, 2}));
  EXPECT_EQ(platform::KindOfPath(dir / "new"), PathKind::kMissing);
  EXPECT_FALSE(platform::RenameReplacing(dir / "new", dir / "old"));
  EXPECT_EQ(ReadFile(dir / "old"), (Bytes{1, 2}));
}

#ifndef _WIN32
// The signals that stop a run, which the guard holds back.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

bool Blocked(int signal) {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

volatile std::sig_atomic_t caught = 0;
extern "C" void Catch(int signal) { caught = signal; }

// Each interrupting signal is blocked while a guard lives, and the mask is as it was after it,
// a signal blocked before included; nested guards each give back the mask they found.
TEST(InterruptsHeld, BlocksTheInterruptsAndGivesBackTheMask) {
  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGTERM);  // blocked before: stays blocked after
  sigset_t saved;
  pthread_sigmask(SIG_SETMASK, &before, &saved);
  {
    const platform::InterruptsHeld outer;
    {
      const platform::InterruptsHeld inner;
      for (const int signal : kInterrupts) EXPECT_TRUE(Blocked(signal)) << signal;
    }
    for (const int signal : kInterrupts) EXPECT_TRUE(Blocked(signal)) << signal;
    EXPECT_FALSE(Blocked(SIGUSR1));  // only those
  }
  for (const int signal : kInterrupts) EXPECT_EQ(Blocked(signal), signal == SIGTERM) << signal;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// A signal raised while the guard lives waits, and arrives once it ends.
TEST(InterruptsHeld, ASignalMeanwhileArrivesAtTheEnd) {
  struct sigaction action {};
  action.sa_handler = Catch;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGINT, &action, &old), 0);
  caught = 0;
  {
    const platform::InterruptsHeld held;
    raise(SIGINT);
    EXPECT_EQ(caught, 0);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGINT), 1);
  }
  EXPECT_EQ(caught, SIGINT);
  sigaction(SIGINT, &old, nullptr);
}
#endif

}  // namespace

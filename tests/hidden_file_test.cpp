// A file that is given its name only when whole: nothing of it shows under any name before, a
// taken name is never replaced without being asked to, and names left by a crash are passed
// over. The fallback under names of its own is tried directly, as it runs where a file system
// cannot hold a file without a name (and always on Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "file.h"
#include "platform.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The name of its own that a hidden file tries for `number`: six digits of base 36.
std::string OwnName(std::uint64_t number) {
  std::string digits(6, '0');
  for (std::size_t i = 6; i > 0; --i, number /= 36) {
    digits[i - 1] = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
  }
  return ".dtscd-" + digits;
}

// Writes `bytes` into the hidden file through File, which keeps it open for the naming.
void WriteInto(File& file, platform::HiddenFile& hidden, const Bytes& bytes) {
  file.Adopt(hidden.file);
  ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
  ASSERT_TRUE(file.Flush());
}

#ifndef _WIN32
// The descriptors this process holds open.
std::size_t OpenFiles() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}
#endif

TEST(HiddenFile, HasNoNameUntilItIsWhole) {
  ScratchDir dir;
#ifndef _WIN32
  const std::size_t openBefore = OpenFiles();
#endif
  WriteFile(dir / "keep.dts", {1});
  const Bytes bytes = RandomBytes(3 * File::kBufferSize + 5, 1);
  platform::HiddenFile hidden;
  ASSERT_TRUE(platform::CreateHidden(dir / "out.dts", ".dtscd-", hidden)) << errno;
  File file;
  WriteInto(file, hidden, bytes);
  // On Linux it has no name at all; elsewhere (or on a file system without such files) one of
  // its own, short and hidden.
  const std::vector<std::string> meanwhile = dir.Names();
  if (hidden.name.empty()) {
    EXPECT_EQ(meanwhile, std::vector<std::string>{"keep.dts"});
  } else {
    EXPECT_EQ(meanwhile, (std::vector<std::string>{hidden.name, "keep.dts"}));
    EXPECT_EQ(hidden.name.size(), 13U) << hidden.name;
  }
  ASSERT_TRUE(platform::NameHidden(hidden, dir / "out.dts", false)) << errno;
  ASSERT_TRUE(file.Close());
  platform::ReleaseHidden(hidden);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"keep.dts", "out.dts"}));
  EXPECT_TRUE(ReadFile(dir / "out.dts") == bytes);

  // One never named leaves nothing.
  ASSERT_TRUE(platform::CreateHidden(dir / "other.dts", ".dtscd-", hidden));
  WriteInto(file, hidden, bytes);
  ASSERT_TRUE(file.Close());
  platform::ReleaseHidden(hidden);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"keep.dts", "out.dts"}));
#ifndef _WIN32
  EXPECT_EQ(OpenFiles(), openBefore);  // the directory's descriptor too is closed
#endif
}

TEST(HiddenFile, ADirectoryGoneMeanwhileIsAnError) {
  for (const bool replace : {false, true}) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    platform::HiddenFile hidden;
    ASSERT_TRUE(platform::CreateHidden(dir / "sub/out.dts", ".dtscd-", hidden));
    File file;
    WriteInto(file, hidden, {1});
    // Only a file without a name leaves its directory empty, to be removed under it.
    if (hidden.name.empty()) {
      fs::remove(dir / "sub");
      EXPECT_FALSE(platform::NameHidden(hidden, dir / "sub/out.dts", replace)) << replace;
      EXPECT_EQ(errno, ENOENT);
    }
    file.Close();
    platform::ReleaseHidden(hidden);
  }
}

TEST(HiddenFile, ReplacesOnlyWhenAskedAndNamesOfAnyLength) {
  ScratchDir dir;
  const std::string longName(250, 'n');  // the longest names a system allows are 255 bytes
  for (const bool named : {false, true}) {
    for (const std::string& name : {std::string("out.dts"), longName}) {
      WriteFile(dir / name, {7});
      platform::HiddenFile hidden;
      ASSERT_TRUE(named ? platform::CreateNamedHidden(dir / name, ".dtscd-", 5, hidden)
                        : platform::CreateHidden(dir / name, ".dtscd-", hidden))
          << errno;
      File file;
      WriteInto(file, hidden, {1, 2, 3});
      EXPECT_FALSE(platform::NameHidden(hidden, dir / name, false));
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(ReadFile(dir / name), Bytes{7});
      ASSERT_TRUE(platform::NameHidden(hidden, dir / name, true)) << errno;
      ASSERT_TRUE(file.Close());
      platform::ReleaseHidden(hidden);
      EXPECT_EQ(ReadFile(dir / name), (Bytes{1, 2, 3})) << named;
      for (const std::string& left : dir.Names()) {
        EXPECT_TRUE(left == name || left == "out.dts" || left == longName) << left;
      }
    }
  }
}

TEST(HiddenFile, NamesLeftByACrashAreNeverInTheWay) {
  ScratchDir dir;
  std::vector<std::string> stale;
  for (std::uint64_t i = 0; i < 100; ++i) {
    stale.push_back(OwnName(1000 + i));
    WriteFile(dir / stale.back(), {9});
  }
  platform::HiddenFile hidden;
  ASSERT_TRUE(platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 1000, hidden)) << errno;
  EXPECT_EQ(hidden.name, OwnName(1100));
  File file;
  WriteInto(file, hidden, {4, 5});
  ASSERT_TRUE(platform::NameHidden(hidden, dir / "out.dts", false)) << errno;
  ASSERT_TRUE(file.Close());
  platform::ReleaseHidden(hidden);
  EXPECT_EQ(ReadFile(dir / "out.dts"), (Bytes{4, 5}));
  stale.emplace_back("out.dts");
  EXPECT_EQ(dir.Names(), stale);  // the stale names are another run's business: left alone
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(ReadFile(dir / stale[i]), Bytes{9});

  // A directory that is not there is an error, not a name to pass over.
  EXPECT_FALSE(platform::CreateNamedHidden(dir / "nowhere/out.dts", ".dtscd-", 1000, hidden));
  EXPECT_EQ(errno, ENOENT);
}

// An old file kept aside still stands under its name until the new file replaces it, and gets
// its name back, or goes once dropped; where nothing stands under the name there is nothing to
// keep.
TEST(HiddenFile, AnOldFileSetAsideGetsItsNameBackOrGoes) {
  ScratchDir dir;
  for (const bool back : {true, false}) {
    WriteFile(dir / "out.dts", {7});
    platform::HiddenFile hidden;
    ASSERT_TRUE(platform::CreateHidden(dir / "out.dts", ".dtscd-", hidden)) << errno;
    File file;
    WriteInto(file, hidden, {1, 2});
    // Kept, it is closed before it takes a name.
    ASSERT_TRUE(platform::KeepHidden(hidden)) << errno;
    ASSERT_TRUE(file.Close());
    platform::OldFile old;
    ASSERT_TRUE(platform::SetAside(hidden, dir / "out.dts", old)) << errno;
    ASSERT_FALSE(old.name.empty());
    EXPECT_EQ(ReadFile(dir / "out.dts"), Bytes{7});
    EXPECT_EQ(ReadFile(dir / old.name), Bytes{7});
    ASSERT_TRUE(platform::NameHidden(hidden, dir / "out.dts", true)) << errno;
    EXPECT_EQ(ReadFile(dir / "out.dts"), (Bytes{1, 2}));
    if (back) {
      ASSERT_TRUE(platform::PutBack(hidden, dir / "out.dts", old)) << errno;
    } else {
      platform::DropAside(hidden, old);
    }
    EXPECT_TRUE(old.name.empty());
    platform::ReleaseHidden(hidden);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dts"}) << back;
    EXPECT_EQ(ReadFile(dir / "out.dts"), back ? Bytes{7} : (Bytes{1, 2}));
  }
  platform::HiddenFile hidden;
  ASSERT_TRUE(platform::CreateHidden(dir / "none.dts", ".dtscd-", hidden)) << errno;
  platform::OldFile old;
  EXPECT_TRUE(platform::SetAside(hidden, dir / "none.dts", old));
  EXPECT_TRUE(old.name.empty());
  platform::CloseRaw(hidden.file);
  platform::ReleaseHidden(hidden);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dts"});
}

#ifndef _WIN32
// A signal that stops the program removes the file's own name, then ends it as it would have.
TEST(HiddenFile, AnInterruptRemovesItsName) {
  // The child is a fork, not a new run of the tests, so that it works in this test's directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    ScratchDir dir;
    EXPECT_EXIT(
        {
          // As in a program just started: a test before may have ignored SIGPIPE, and an ignored
          // signal (nohup's, say) is left as it is.
          std::signal(signal, SIG_DFL);
          platform::HiddenFile hidden;
          if (!platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 7, hidden)) _exit(3);
          if (dir.Names() != std::vector<std::string>{OwnName(7)}) _exit(4);
          raise(signal);
          _exit(5);
        },
        testing::KilledBySignal(signal), "")
        << signal;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << signal;
  }
  // Once the file has its name, a signal leaves alone whatever now stands under its old one.
  ScratchDir dir;
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, SIG_DFL);
        platform::HiddenFile hidden;
        if (!platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 7, hidden)) _exit(3);
        if (!platform::NameHidden(hidden, dir / "out.dts", false)) _exit(4);
        WriteFile(dir / OwnName(7), {6});
        raise(SIGTERM);
        _exit(5);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{OwnName(7), "out.dts"}));
}

// Every hidden name the run holds goes, not only the newest: files under names of their own, and
// one of no name that took a name to be closed.
TEST(HiddenFile, AnInterruptRemovesEveryNameHeld) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_DFL);
        std::vector<platform::HiddenFile> hidden(4);
        for (std::uint64_t i = 0; i < 3; ++i) {
          if (!platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 7 + 100 * i, hidden[i])) {
            _exit(3);
          }
        }
        if (!platform::CreateHidden(dir / "out.dts", ".dtscd-", hidden[3]) ||
            !platform::KeepHidden(hidden[3])) {
          _exit(4);
        }
        if (dir.Names().size() != 4) _exit(5);
        raise(SIGHUP);
        _exit(6);
      },
      testing::KilledBySignal(SIGHUP), "");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// A signal taken by one thread while another names its outputs (a file of several jobs) waits for
// the naming to end: the names are all given before any hidden name goes. The naming thread holds
// its step before the signal is raised and names its file only after it, so that a handler that
// did not wait would remove the hidden name first, and the program end, before it is given.
TEST(HiddenFile, AnInterruptOnAnotherThreadWaitsForTheNamingToEnd) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, SIG_DFL);
        platform::HiddenFile hidden;
        if (!platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 7, hidden)) _exit(3);
        std::atomic<bool> holding{false};
        std::thread naming([&] {
          const platform::InterruptsHeld held;
          holding = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          if (!platform::NameHidden(hidden, dir / "out.dts", false)) _exit(4);
        });
        while (!holding) std::this_thread::yield();
        raise(SIGTERM);  // on this thread, which holds no step
        naming.join();
        _exit(5);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dts"});
}

// The names held are recorded in a table of a fixed size, which a signal handler can read: one
// more is refused, with nothing left of it, and a name given frees its place.
TEST(HiddenFile, AtMostTheTableOfNamesIsHeldAtOnce) {
  ScratchDir dir;
  std::vector<platform::HiddenFile> hidden(platform::kMaxHiddenNames + 1);
  for (std::size_t i = 0; i < platform::kMaxHiddenNames; ++i) {
    ASSERT_TRUE(platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 1000 * i, hidden[i]))
        << i << ": " << errno;
  }
  EXPECT_FALSE(platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 7, hidden.back()));
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(dir.Names().size(), platform::kMaxHiddenNames);
  ASSERT_TRUE(platform::NameHidden(hidden[0], dir / "out.dts", false)) << errno;
  EXPECT_TRUE(platform::CreateNamedHidden(dir / "out.dts", ".dtscd-", 7, hidden.back())) << errno;
  for (platform::HiddenFile& h : hidden) {
    platform::CloseRaw(h.file);
    platform::ReleaseHidden(h);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dts"});
}
#endif

}  // namespace

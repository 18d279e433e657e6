// The platform layer's calls on names, in-process: what stands under a name, and removing and
// renaming what is there, each with the result its declaration promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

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

}  // namespace

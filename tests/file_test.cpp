// The buffered file: whatever mix of small, large and in-place transfers a caller makes, and
// wherever they fall against the buffer, the bytes are the file's.
#include "file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "test_files.h"

namespace {

constexpr std::size_t kBuffer = File::kBufferSize;
constexpr std::size_t kDirect = File::kDirectSize;

// Read sizes that start and end inside the buffer, on its edges, and straight into the caller's
// memory with and without bytes still buffered.
const std::vector<std::size_t> kPattern = {
    1,           2048, kDirect - 1, kDirect, kBuffer, 7, kBuffer - 2056 - kDirect,
    kBuffer + 5, 3,    2 * kBuffer,
};

TEST(File, ReadsInAnyMixOfSizesGiveTheFileInOrder) {
  ScratchDir dir;
  const Bytes bytes = RandomBytes(5 * kBuffer + 123, 1);
  WriteFile(dir / "f", bytes);
  for (std::size_t start = 0; start < kPattern.size(); ++start) {
    File file;
    ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
    Bytes got;
    for (std::size_t i = start; got.size() < bytes.size(); ++i) {
      const std::size_t want = kPattern[i % kPattern.size()];
      Bytes part(want);
      const std::size_t n = file.Read(part.data(), want);
      part.resize(n);
      got.insert(got.end(), part.begin(), part.end());
      EXPECT_EQ(file.Position(), got.size());
      if (n < want) break;
    }
    EXPECT_EQ(got, bytes) << "pattern from " << start;
    Bytes more(10);
    EXPECT_EQ(file.Read(more.data(), more.size()), 0u);  // and it stays at the end
    EXPECT_FALSE(file.Failed());
  }
}

TEST(File, WritesInAnyMixOfSizesAndInPlaceGiveTheBytesInOrder) {
  ScratchDir dir;
  const Bytes bytes = RandomBytes(6 * kBuffer + 77, 2);
  for (std::size_t start = 0; start < kPattern.size(); ++start) {
    File file;
    ASSERT_TRUE(file.Open(dir / "f", File::Mode::kCreate));
    std::size_t done = 0;
    for (std::size_t i = start; done < bytes.size(); ++i) {
      const std::size_t n = std::min(kPattern[i % kPattern.size()], bytes.size() - done);
      if (i % 3 == 0 && n <= kBuffer) {
        std::uint8_t* room = file.WriteSpace(n);
        ASSERT_NE(room, nullptr);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                  bytes.begin() + static_cast<std::ptrdiff_t>(done + n), room);
        file.Commit(n);
      } else {
        ASSERT_TRUE(file.Write(bytes.data() + done, n));
      }
      done += n;
      EXPECT_EQ(file.Position(), done);
    }
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(dir / "f"), bytes) << "pattern from " << start;
  }
}

TEST(File, SeekingBackRewritesInPlaceAndSeekingOnContinues) {
  ScratchDir dir;
  File file;
  ASSERT_TRUE(file.Open(dir / "f", File::Mode::kCreate));
  const Bytes body = RandomBytes(kBuffer + 10, 3);
  ASSERT_TRUE(file.Write(Bytes(8, 0xFF).data(), 8));
  ASSERT_TRUE(file.Write(body.data(), body.size()));
  const std::uint64_t end = file.Position();
  ASSERT_TRUE(file.SeekTo(4));
  ASSERT_TRUE(file.Write(Le32(0x01020304).data(), 4));
  EXPECT_EQ(file.Position(), 8u);
  ASSERT_TRUE(file.SeekTo(end));
  ASSERT_TRUE(file.Write(Bytes{0xAB}.data(), 1));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(dir / "f"), Cat({Bytes(4, 0xFF), Le32(0x01020304), body, Bytes{0xAB}}));
}

// A 32-bit offset stops at 2 GiB - 1: a WAVE file of a long stream goes past it, and past 4 GiB
// only a 64-bit one goes. The file is sparse: the bytes in between take no room.
TEST(File, OffsetsPastTwoAndFourGiBInASparseFile) {
  constexpr std::uint64_t kAcross2GiB = (std::uint64_t{1} << 31) - 2;  // 4 bytes across 2^31
  constexpr std::uint64_t kPast4GiB = (std::uint64_t{1} << 32) + 3;
  const Bytes first{0x11, 0x22, 0x33, 0x44};
  const Bytes second{0x55, 0x66, 0x77, 0x88};
  ScratchDir dir;
  File file;
  ASSERT_TRUE(file.Open(dir / "sparse", File::Mode::kCreate));
  ASSERT_TRUE(file.Write(Ascii("head").data(), 4));
  ASSERT_TRUE(file.SeekTo(kAcross2GiB));
  ASSERT_TRUE(file.Write(first.data(), first.size()));
  ASSERT_TRUE(file.Skip(kPast4GiB - kAcross2GiB - 4));  // a seek forward, while writing
  ASSERT_TRUE(file.Write(second.data(), second.size()));
  EXPECT_EQ(file.Position(), kPast4GiB + 4);
  ASSERT_TRUE(file.SeekTo(kAcross2GiB + 2));  // and back, to rewrite in place
  ASSERT_TRUE(file.Write(Bytes{0xAB}.data(), 1));
  ASSERT_TRUE(file.Close());
  ASSERT_EQ(std::filesystem::file_size(dir / "sparse"), kPast4GiB + 4);

  ASSERT_TRUE(file.Open(dir / "sparse", File::Mode::kRead));
  Bytes got(4);
  ASSERT_EQ(file.Read(got.data(), 4), 4u);
  EXPECT_EQ(got, Ascii("head"));
  ASSERT_TRUE(file.Skip(kAcross2GiB - 4));
  ASSERT_EQ(file.Read(got.data(), 4), 4u);
  EXPECT_EQ(got, (Bytes{0x11, 0x22, 0xAB, 0x44}));
  ASSERT_TRUE(file.Skip(kPast4GiB - kAcross2GiB - 4));
  EXPECT_EQ(file.Position(), kPast4GiB);
  ASSERT_EQ(file.Read(got.data(), 4), 4u);
  EXPECT_EQ(got, second);
  EXPECT_EQ(file.Read(got.data(), 1), 0u);
  EXPECT_FALSE(file.Failed());
}

TEST(File, SkipMovesOverBufferedAndUnreadBytes) {
  ScratchDir dir;
  const Bytes bytes = RandomBytes(3 * kBuffer, 4);
  WriteFile(dir / "f", bytes);
  File file;
  ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
  std::size_t at = 0;
  // Within what is buffered, past it, and by a whole buffer and more.
  for (const std::size_t skip : {std::size_t{10}, kBuffer, std::size_t{1}, kBuffer + 3}) {
    ASSERT_TRUE(file.Skip(skip));
    at += skip;
    EXPECT_EQ(file.Position(), at);
    std::uint8_t b = 0;
    ASSERT_EQ(file.Read(&b, 1), 1u);
    EXPECT_EQ(b, bytes[at]) << "after skipping " << skip;
    ++at;
  }
  // Past the end: the seek succeeds, and the next read finds nothing.
  EXPECT_TRUE(file.Skip(2 * kBuffer));
  std::uint8_t b = 0;
  EXPECT_EQ(file.Read(&b, 1), 0u);
  EXPECT_FALSE(file.Failed());
}

TEST(File, SkipReadsAndDiscardsWhereItCannotSeek) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Bytes bytes = RandomBytes(3000, 5);  // less than a pipe holds, so it is written at once
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  File file;
  ASSERT_TRUE(file.Open("/dev/fd/" + std::to_string(ends[0]), File::Mode::kRead));
  close(ends[0]);
  ASSERT_TRUE(file.Skip(1000));
  std::uint8_t b = 0;
  ASSERT_EQ(file.Read(&b, 1), 1u);
  EXPECT_EQ(b, bytes[1000]);
  EXPECT_FALSE(file.Skip(5000));  // the end comes first
  EXPECT_FALSE(file.Failed());
}

TEST(File, AFailedWriteIsStickyAndCloseReportsIt) {
  // Small writes fail when the buffer is written out, large ones at once; either way every
  // later write, the room for one, and the close all report it.
  for (const std::size_t size : {std::size_t{2048}, 2 * kBuffer}) {
    File file;
    ASSERT_TRUE(file.Open("/dev/full", File::Mode::kCreate));
    const Bytes bytes(size, 0x11);
    bool ok = true;
    for (std::size_t i = 0; i <= kBuffer / size && ok; ++i)
      ok = file.Write(bytes.data(), bytes.size());
    EXPECT_FALSE(ok) << size;
    EXPECT_TRUE(file.Failed());
    EXPECT_EQ(file.WriteSpace(1), nullptr);
    EXPECT_FALSE(file.Close());
  }
  File file;
  ASSERT_TRUE(file.Open("/dev/full", File::Mode::kCreate));
  ASSERT_TRUE(file.Write(Bytes(10, 0x22).data(), 10));
  EXPECT_FALSE(file.Close()) << "bytes still buffered at the close are not lost silently";
}

}  // namespace

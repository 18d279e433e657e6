// The buffered file: whatever mix of small, large and in-place transfers a caller makes, and
// wherever they fall against the buffer, the bytes are the file's; and the aligned buffer that it
// holds them in. (Past 400 lines: one file for the one class that every byte goes through.)
#include "file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fifo_writer.h"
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

// A reader that takes its blocks in place where Peek() has them and reads them where it has not:
// the bytes are the file's across refills made by Peek() (blocks that use the buffer up exactly)
// and by Read() (blocks that the buffer's end cuts).
TEST(File, PeekedAndReadBlocksGiveTheFileInOrder) {
  ScratchDir dir;
  const Bytes bytes = RandomBytes(3 * kBuffer + 5000, 6);
  WriteFile(dir / "f", bytes);
  struct Case {
    const char* name;
    std::size_t lead;    // read first, as a file's headers are
    std::size_t block;   // then blocks of this size
    std::size_t readAt;  // and the block at this offset is read, not peeked
  };
  constexpr std::size_t kNever = SIZE_MAX;
  const std::vector<Case> cases = {
      {"blocks that end where the buffer ends", 4096, 2048, kNever},
      {"blocks that the buffer's end cuts", 46, 2048, kNever},
      {"whole buffers", 0, kBuffer, kNever},
      {"a read among the peeks", 4096, 2048, kBuffer / 2},
  };
  for (const Case& c : cases) {
    File file;
    ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
    Bytes got(c.lead);
    ASSERT_EQ(file.Read(got.data(), c.lead), c.lead);
    std::size_t peeked = 0;
    for (;;) {
      const std::size_t at = got.size();
      const std::uint8_t* in = at == c.readAt ? nullptr : file.Peek(c.block);
      if (in != nullptr) {
        got.insert(got.end(), in, in + c.block);
        file.Consume(c.block);
        peeked += c.block;
      } else {
        got.resize(at + c.block);
        got.resize(at + file.Read(got.data() + at, c.block));
      }
      ASSERT_EQ(file.Position(), got.size()) << c.name;
      if (got.size() < at + c.block) break;
    }
    EXPECT_EQ(got, bytes) << c.name;
    // Most blocks were taken in place: the test is of the in-place path.
    EXPECT_GT(peeked, bytes.size() / 2) << c.name;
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

// Room for a whole buffer's worth, asked for when bytes past a page boundary are buffered: the
// writer makes it all, rather than keeping those bytes back for the next write to start on a page.
TEST(File, RoomForAWholeBufferAfterAPartPage) {
  ScratchDir dir;
  File file;
  ASSERT_TRUE(file.Open(dir / "f", File::Mode::kCreate));
  const Bytes head = RandomBytes(5000, 4);
  const Bytes body = RandomBytes(file.BufferSize() - 100, 5);
  ASSERT_TRUE(file.Write(head.data(), head.size()));
  std::uint8_t* room = file.WriteSpace(body.size());
  ASSERT_NE(room, nullptr);
  std::copy(body.begin(), body.end(), room);
  file.Commit(body.size());
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(dir / "f"), Cat({head, body}));
}

// A file taken over from the platform layer closes what was open first: what was still buffered
// for it reaches it, and the new one starts with nothing written.
TEST(File, AdoptingClosesTheFileOpenBefore) {
  ScratchDir dir;
  File file;
  ASSERT_TRUE(file.Open(dir / "first", File::Mode::kCreate));
  ASSERT_TRUE(file.Write(Ascii("first bytes").data(), 11));
  const platform::RawFile second = platform::CreateRaw(dir / "second");
  ASSERT_NE(second, -1);
  file.Adopt(second);
  EXPECT_EQ(ReadFile(dir / "first"), Ascii("first bytes"));
  EXPECT_EQ(file.Position(), 0u);
  ASSERT_TRUE(file.Write(Ascii("second").data(), 6));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(dir / "second"), Ascii("second"));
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

// A buffer moved onto one that holds memory frees that memory (the sanitizer build's leak check
// fails the test otherwise) and takes the other's; the one moved from is left empty.
TEST(AlignedBuffer, AMoveFreesWhatItReplacesAndEmptiesItsSource) {
  AlignedBuffer source(2 * AlignedBuffer::kAlignment);
  const std::uint8_t* memory = source.data();
  AlignedBuffer target(AlignedBuffer::kAlignment);
  target = std::move(source);
  EXPECT_EQ(target.data(), memory);
  EXPECT_EQ(target.size(), 2 * AlignedBuffer::kAlignment);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(target.data()) % AlignedBuffer::kAlignment, 0u);
  // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move): what a move leaves
  EXPECT_EQ(source.data(), nullptr);
  EXPECT_EQ(source.size(), 0u);
  AlignedBuffer taken(std::move(target));
  EXPECT_EQ(taken.data(), memory);
  EXPECT_EQ(target.data(), nullptr);
  // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
}

// Past the largest offset the system holds (2^63 - 1) there is no file position: a seek or a skip
// there is a failure, never a success that leaves the position wrong.
TEST(File, NoSeekOrSkipPastTheLargestOffset) {
  constexpr std::uint64_t kPastLargest = std::uint64_t{1} << 63;
  struct Case {
    const char* name;
    File::Mode mode;
    bool seek;  // SeekTo(offset), else Skip(offset) from the start
    std::uint64_t offset;
  };
  const std::vector<Case> cases = {
      {"a seek of a file being written", File::Mode::kCreate, true, kPastLargest},
      {"a seek to the largest 64-bit offset", File::Mode::kCreate, true, ~std::uint64_t{0}},
      {"a skip in a file being written", File::Mode::kCreate, false, kPastLargest},
      {"a skip in a file being read, which reads to its end instead", File::Mode::kRead, false,
       kPastLargest},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "f", RandomBytes(100, 4));
    File file;
    ASSERT_TRUE(file.Open(dir / "f", c.mode)) << c.name;
    EXPECT_FALSE(c.seek ? file.SeekTo(c.offset) : file.Skip(c.offset)) << c.name;
    EXPECT_LT(file.Position(), kPastLargest) << c.name;
  }
}

// What Lookahead() buffers is still to be read, by Peek() or Read(), and exactly once: at the
// start, after bytes were read (the unread ones move to the buffer's front), and at the end.
TEST(File, LookedAheadBytesAreReadOnce) {
  const Bytes bytes = RandomBytes(3 * kBuffer, 5);
  ScratchDir dir;
  WriteFile(dir / "f", bytes);
  File file;
  ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
  ASSERT_GE(file.Lookahead(12), 12u);
  const std::uint8_t* head = file.Peek(12);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(Bytes(head, head + 12), Bytes(bytes.begin(), bytes.begin() + 12));
  EXPECT_EQ(file.Position(), 0u);
  Bytes got(kBuffer - 100);
  ASSERT_EQ(file.Read(got.data(), got.size()), got.size());
  EXPECT_EQ(file.Lookahead(kBuffer), kBuffer);  // 100 buffered, the rest read behind them
  EXPECT_EQ(file.Position(), got.size());
  Bytes rest(bytes.size());
  rest.resize(file.Read(rest.data(), rest.size()));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(file.Lookahead(12), 0u);  // at the end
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

// Once a read has met the end of the file, later reads find nothing, even after the file has
// grown, until a seek: every way of reading meets the end and keeps to it.
TEST(File, TheEndStaysTheEndUntilASeekEvenIfTheFileGrows) {
  ScratchDir dir;
  const Bytes first = RandomBytes(100, 7);
  const Bytes more = RandomBytes(kDirect + 10, 8);
  struct Case {
    const char* name;
    std::size_t read;  // the read that meets the end; 0 for a peek
  };
  for (const Case& c : std::vector<Case>{
           {"a small read", 200}, {"a large read, straight into memory", kDirect}, {"a peek", 0}}) {
    WriteFile(dir / "f", first);
    File file;
    ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
    Bytes got(first.size() + more.size());
    ASSERT_EQ(file.Read(got.data(), first.size()), first.size());
    if (c.read == 0) {
      EXPECT_EQ(file.Peek(1), nullptr) << c.name;
    } else {
      EXPECT_EQ(file.Read(got.data(), c.read), 0u) << c.name;
    }

    std::ofstream(dir / "f", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(more.data()),
               static_cast<std::streamsize>(more.size()));
    EXPECT_EQ(file.Read(got.data(), 1), 0u) << c.name;
    EXPECT_EQ(file.Read(got.data(), kDirect), 0u) << c.name;
    EXPECT_EQ(file.Peek(1), nullptr) << c.name;
    EXPECT_EQ(file.Position(), first.size()) << c.name;
    EXPECT_FALSE(file.Failed()) << c.name;

    // A seek ends it: the bytes after the one skipped are read.
    ASSERT_TRUE(file.Skip(1)) << c.name;
    got.resize(file.Read(got.data(), got.size()));
    EXPECT_EQ(got, Bytes(more.begin() + 1, more.end())) << c.name;
  }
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

// A pipe's reads may give as little as one byte, and that byte is data like any other: once at
// the start, once after a part of the bytes was read.
TEST(File, APipeThatGivesOneByteAtATime) {
  for (const Bytes& sent : {Bytes{0x5A}, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    File file;
    ASSERT_TRUE(file.Open("/dev/fd/" + std::to_string(ends[0]), File::Mode::kRead));
    close(ends[0]);
    // Everything but the last byte first, read at once; then the last byte alone.
    Bytes got(sent.size() - 1);
    if (!got.empty()) {
      ASSERT_EQ(write(ends[1], sent.data(), got.size()), static_cast<ssize_t>(got.size()));
      ASSERT_EQ(file.Read(got.data(), got.size()), got.size());
    }
    ASSERT_EQ(write(ends[1], &sent.back(), 1), 1);
    close(ends[1]);
    std::uint8_t rest[16] = {};
    ASSERT_EQ(file.Read(rest, sizeof rest), 1u) << sent.size();
    got.push_back(rest[0]);
    EXPECT_EQ(got, sent);
    EXPECT_FALSE(file.Failed());
  }
}

// A pipe that a File writes is widened to take a buffer full at once: written without a reader
// and without waiting (O_NONBLOCK), a whole buffer goes in with its first write, where the
// system's default pipe would take a sixteenth of it and then refuse; the bytes come out as
// written.
TEST(File, APipeWrittenTakesAWholeBufferAtOnce) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const bool allowed = fcntl(ends[0], F_SETPIPE_SZ, static_cast<int>(kBuffer)) >= 0;
  close(ends[0]);
  close(ends[1]);
  if (!allowed) GTEST_SKIP() << "the system keeps pipes below 1 MiB";
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const Bytes bytes = RandomBytes(kBuffer, 12);
  File file;
  file.Adopt(ends[1]);
  EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
  EXPECT_TRUE(file.Close());
  Bytes got(bytes.size() + 1);
  std::size_t have = 0;
  for (ssize_t n = 1; n > 0; have += static_cast<std::size_t>(n)) {
    n = read(ends[0], got.data() + have, got.size() - have);
    ASSERT_GE(n, 0);
  }
  close(ends[0]);
  got.resize(have);
  EXPECT_EQ(got, bytes);
}

// On a pipe Skip reads what it passes over: by 1 byte and by odd counts, from what is buffered,
// from the pipe, and from both, while the pipe's writer sends the bytes in pieces.
TEST(File, SkipOnAPipeByOneAndByOddCounts) {
  ScratchDir dir;
  MakeFifo(dir / "fifo");
  const Bytes bytes = RandomBytes(200000, 9);
  std::jthread writer([&] {
    FifoWriter fifo;
    if (!fifo.Open(dir / "fifo")) return;
    for (std::size_t at = 0; at < bytes.size(); at += 777) {
      const auto end =
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 777, bytes.size()));
      if (!fifo.Write(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), end))) return;
    }
  });
  File file;  // closed before the writer is waited for, so that a failed test cannot hang it
  ASSERT_TRUE(file.Open(dir / "fifo", File::Mode::kRead));
  std::size_t at = 0;
  for (const std::size_t skip : {1, 1, 3, 4095, 4096, 4097, 1, 65537, 7, 100001, 1}) {
    ASSERT_TRUE(file.Skip(skip)) << skip;
    at += skip;
    EXPECT_EQ(file.Position(), at) << skip;
    std::uint8_t b = 0;
    ASSERT_EQ(file.Read(&b, 1), 1u) << skip;
    EXPECT_EQ(b, bytes[at]) << "after skipping " << skip << " to " << at;
    ++at;
  }
  EXPECT_FALSE(file.Skip(bytes.size() - at + 1));  // the end comes first
  EXPECT_EQ(file.Position(), bytes.size());
  EXPECT_FALSE(file.Failed());
}

// A file being written is never read, and a file being read is never written: not even the
// bytes that are still in the buffer.
TEST(File, ReadingAndWritingStayApart) {
  ScratchDir dir;
  File file;
  ASSERT_TRUE(file.Open(dir / "f", File::Mode::kCreate));
  ASSERT_TRUE(file.Write(Bytes{1, 2, 3, 4, 5, 6}.data(), 6));
  Bytes got(4);
  EXPECT_EQ(file.Read(got.data(), 4), 0u);
  EXPECT_EQ(file.Peek(4), nullptr);
  EXPECT_EQ(file.Position(), 6u);
  EXPECT_FALSE(file.Failed());
  ASSERT_TRUE(file.Write(Bytes{7}.data(), 1));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(dir / "f"), (Bytes{1, 2, 3, 4, 5, 6, 7}));

  ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
  EXPECT_FALSE(file.Write(Bytes{9}.data(), 1));
  EXPECT_EQ(file.WriteSpace(1), nullptr);
  EXPECT_EQ(file.Read(got.data(), 4), 4u);
  EXPECT_EQ(got, (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(dir / "f"), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

// Written into a pipe, which cannot seek: a seek back to fix up a header, or one forward over
// a gap, fails, and from then on so does the close, since the file is not what was written.
TEST(File, AFailedSeekMakesTheCloseFail) {
  for (const bool back : {true, false}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    File file;
    ASSERT_TRUE(file.Open("/dev/fd/" + std::to_string(ends[1]), File::Mode::kCreate));
    close(ends[1]);
    ASSERT_TRUE(file.Write(Bytes(10, 0x33).data(), 10));
    EXPECT_FALSE(back ? file.SeekTo(4) : file.Skip(4)) << back;
    EXPECT_TRUE(file.Failed()) << back;
    EXPECT_FALSE(file.Write(Bytes(10, 0x33).data(), 10)) << back;
    EXPECT_FALSE(file.Close()) << back;
    close(ends[0]);
  }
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

// Error() is the system's reason for the first failure since the last Open(), for the message a
// user reads: none before anything failed, the open's own when it fails, and a write's, which
// the close that reports the failure keeps.
TEST(File, ErrorIsTheReasonOfTheFirstFailure) {
  File file;
  EXPECT_EQ(file.Error(), 0);
  ScratchDir dir;
  EXPECT_FALSE(file.Open(dir / "missing", File::Mode::kRead));
  EXPECT_EQ(file.Error(), ENOENT);
  ASSERT_TRUE(file.Open("/dev/full", File::Mode::kCreate));
  EXPECT_EQ(file.Error(), 0);
  EXPECT_FALSE(file.Write(Bytes(2 * kBuffer, 0x11).data(), 2 * kBuffer));
  EXPECT_EQ(file.Error(), ENOSPC);
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.Error(), ENOSPC);
}

}  // namespace

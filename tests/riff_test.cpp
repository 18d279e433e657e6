// The RIFF layer on its own, on files spelt out byte by byte: what each search finds and where it
// leaves the file, where it must give up, and what leaving a chunk does on reading and writing.
#include "riff.h"
#include "riff_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "memory_source.h"
#include "test_files.h"

namespace {

using riff::ChunkInfo;
using riff::FourCC;

class Riff : public testing::Test {
 protected:
  // Opens a file holding `bytes`.
  void OpenBytes(File& file, const Bytes& bytes) {
    WriteFile(dir / "f", bytes);
    ASSERT_TRUE(file.Open(dir / "f", File::Mode::kRead));
  }
  // Runs `check` on `bytes` read from a file and from memory, which must read alike; `check`
  // takes the source and a name for the messages.
  template <typename Check>
  void FromFileAndMemory(const Bytes& bytes, const Check& check) {
    File file;
    OpenBytes(file, bytes);
    check(static_cast<ByteSource&>(file), "from a file");
    Bytes copy = bytes;
    MemorySource memory(copy);
    check(static_cast<ByteSource&>(memory), "from memory");
  }

  ScratchDir dir;
};

const Bytes kFmt = RandomBytes(16, 1);

TEST_F(Riff, DescendRiffFindsTheFormOrMeetsTheEnd) {
  struct Case {
    const char* name;
    Bytes file;
    // Where the form type "WAVE" sits and the size declared, when the chunk is found.
    std::optional<std::uint64_t> dataOffset;
    std::uint64_t size;
  };
  const Bytes wave = Chunk("RIFF", Cat({Ascii("WAVE"), Chunk("fmt ", kFmt)}));
  const std::vector<Case> cases = {
      {"the first chunk", wave, 8, 28},
      {"after a chunk of another kind and its pad byte", Cat({Chunk("JUNK", {1, 2, 3}), wave}), 20,
       28},
      {"after a RIFF chunk of another form, odd-sized",
       Cat({Chunk("RIFF", Cat({Ascii("AVI "), Bytes(5, 0xFF)})), wave}), 26, 28},
      {"size 0, as some unfinished files have it", ChunkWithSize("RIFF", 0, Ascii("WAVE")), 8, 0},
      {"empty file", {}, std::nullopt, 0},
      {"only a RIFF chunk of another form", Chunk("RIFF", Ascii("AVI ")), std::nullopt, 0},
      {"a header cut short", Ascii("RIFF\x1c"), std::nullopt, 0},
      {"the form type cut short", Cat({Ascii("RIFF"), Le32(28), Ascii("WA")}), std::nullopt, 0},
      {"a chunk of another form too small for its form type",
       Cat({ChunkWithSize("RIFF", 2, Ascii("AVI ")), wave}), std::nullopt, 0},
      {"a skipped chunk that runs past the end of the file",
       Cat({ChunkWithSize("JUNK", 1000, {1, 2}), wave}), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    FromFileAndMemory(c.file, [&c](ByteSource& source, const char* how) {
      riff::RiffReader file(source);
      ChunkInfo chunk;
      chunk.formType = FourCC("WAVE");
      ASSERT_EQ(file.DescendRiff(chunk), c.dataOffset.has_value()) << c.name << ", " << how;
      if (!c.dataOffset) return;
      EXPECT_EQ(chunk.id, riff::kRiff) << c.name << ", " << how;
      EXPECT_EQ(chunk.size, c.size) << c.name << ", " << how;
      EXPECT_EQ(chunk.dataOffset, *c.dataOffset) << c.name << ", " << how;
      EXPECT_EQ(file.Position(), *c.dataOffset + 4)
          << c.name << ", " << how << ": just after the form type";
    });
  }
}

TEST_F(Riff, DescendChunkFindsTheChunkInsideItsParentOrMeetsTheEnd) {
  struct Case {
    const char* name;
    std::uint32_t riffSize;                   // declared for the parent
    Bytes body;                               // the parent's chunks, after its form type
    Bytes after;                              // what follows the parent in the file
    std::optional<std::uint64_t> dataOffset;  // of the "data" chunk, when it is found
    std::uint64_t size;
  };
  const std::optional<std::uint64_t> kNotFound;
  constexpr std::uint32_t kTrueSize = 1;  // not a size a parent can have
  const Bytes data = Chunk("data", {7, 7, 7, 7});
  const Bytes junk = Chunk("JUNK", {1, 2, 3});  // 12 bytes with its pad
  const Bytes list = Chunk("LIST", Ascii("INFO"));
  const Bytes none;
  const std::vector<Case> cases = {
      {"the first chunk", kTrueSize, data, none, 20, 4},
      {"after others, an odd one with its pad byte", kTrueSize, Cat({junk, list, data}), none, 44,
       4},
      {"declared past the end of the file", kTrueSize, ChunkWithSize("data", 5000, {7, 7}), none,
       20, 5000},
      {"an empty one that ends the parent", kTrueSize, Cat({junk, Chunk("data", {})}), none, 32, 0},
      {"after a parent of size 0, searched to the end of the file", 0, junk, data, 32, 4},
      {"after a parent of size 0xFFFFFFFF, searched to the end of the file", 0xFFFFFFFF, junk, data,
       32, 4},
      {"not there: the search meets the end of the file", 0xFFFFFFFF, Cat({junk, list}), none,
       kNotFound, 0},
      {"a skipped chunk runs past the end of the file", kTrueSize,
       Cat({ChunkWithSize("JUNK", 1000, {1, 2}), data}), none, kNotFound, 0},
      {"a header cut short by the end of the file", kTrueSize, Cat({junk, Ascii("data")}), none,
       kNotFound, 0},
      {"after the end of its parent", kTrueSize, junk, data, kNotFound, 0},
      {"its header across the end of its parent", 4 + 12 + 4, Cat({junk, data}), none, kNotFound,
       0},
  };
  for (const Case& c : cases) {
    const Bytes parent = c.riffSize == kTrueSize
                             ? Chunk("RIFF", Cat({Ascii("WAVE"), c.body}))
                             : ChunkWithSize("RIFF", c.riffSize, Cat({Ascii("WAVE"), c.body}));
    FromFileAndMemory(Cat({parent, c.after}), [&c](ByteSource& source, const char* how) {
      riff::RiffReader file(source);
      ChunkInfo riffChunk;
      riffChunk.formType = FourCC("WAVE");
      ASSERT_TRUE(file.DescendRiff(riffChunk)) << c.name << ", " << how;
      ChunkInfo chunk;
      chunk.id = FourCC("data");
      ASSERT_EQ(file.DescendChunk(chunk, riffChunk), c.dataOffset.has_value())
          << c.name << ", " << how;
      if (!c.dataOffset) return;
      EXPECT_EQ(chunk.id, FourCC("data")) << c.name << ", " << how;
      EXPECT_EQ(chunk.size, c.size) << c.name << ", " << how;
      EXPECT_EQ(chunk.dataOffset, *c.dataOffset) << c.name << ", " << how;
      EXPECT_EQ(file.Position(), *c.dataOffset)
          << c.name << ", " << how << ": at its first data byte";
      EXPECT_FALSE(chunk.dirty) << c.name << ", " << how;
    });
  }
}

TEST_F(Riff, AscendFromAChunkBeingReadMovesPastItsPadByteButNotBack) {
  // "odd " holds 5 bytes and a pad byte; the chunk after it starts at 12 + 14 = 26.
  const Bytes file =
      Chunk("RIFF", Cat({Ascii("WAVE"), Chunk("odd ", {1, 2, 3, 4, 5}), Chunk("next", {9, 9})}));
  struct Case {
    std::size_t read;  // bytes read from the start of the chunk's data before leaving it
    bool ok;
  };
  // Its start, its middle, the end of its data, after its pad byte; and past the end of the
  // chunk, into the next one: a position it cannot move back from.
  for (const Case& c : std::vector<Case>{{0, true}, {3, true}, {5, true}, {6, true}, {7, false}}) {
    FromFileAndMemory(file, [&c](ByteSource& source, const char* how) {
      riff::RiffReader riffFile(source);
      ChunkInfo riffChunk;
      riffChunk.formType = FourCC("WAVE");
      ChunkInfo chunk;
      chunk.id = FourCC("odd ");
      ASSERT_TRUE(riffFile.DescendRiff(riffChunk));
      ASSERT_TRUE(riffFile.DescendChunk(chunk, riffChunk));
      Bytes skipped(c.read);
      ASSERT_EQ(riffFile.Read(skipped.data(), c.read), c.read);
      EXPECT_EQ(riffFile.Ascend(chunk), c.ok) << "after reading " << c.read << ", " << how;
      if (c.ok) {
        EXPECT_EQ(riffFile.Position(), 26u) << "after reading " << c.read << ", " << how;
      }
    });
  }
}

// What wavwrap's writer does: a RIFF chunk with two chunks inside, created with sizes that are
// placeholders (or right already), and fixed on the way out.
TEST_F(Riff, AscendFromWrittenChunksFixesTheirSizesAndPadsOddData) {
  File out;
  ASSERT_TRUE(out.Open(dir / "f", File::Mode::kCreate));
  riff::RiffWriter file(out);
  ChunkInfo riffChunk;
  riffChunk.formType = FourCC("WAVE");
  riffChunk.size = 0xFFFFFFFF;
  ASSERT_TRUE(file.CreateChunk(riffChunk, true));
  ChunkInfo fmt;
  fmt.id = FourCC("fmt ");
  fmt.size = 16;  // right already
  ASSERT_TRUE(file.CreateChunk(fmt, false));
  ASSERT_TRUE(file.Write(kFmt.data(), kFmt.size()));
  ASSERT_TRUE(file.Ascend(fmt));
  ChunkInfo data;
  data.id = FourCC("data");
  ASSERT_TRUE(file.CreateChunk(data, false));
  ASSERT_TRUE(file.Write(Bytes{1, 2, 3}.data(), 3));
  ASSERT_TRUE(file.Ascend(data));
  EXPECT_EQ(data.size, 3u);
  ASSERT_TRUE(file.Ascend(riffChunk));
  EXPECT_EQ(riffChunk.size, 4u + 24 + 12);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadFile(dir / "f"), Cat({Ascii("RIFF"),
                                      Le32(40),
                                      Ascii("WAVE"),
                                      Ascii("fmt "),
                                      Le32(16),
                                      kFmt,
                                      Ascii("data"),
                                      Le32(3),
                                      {1, 2, 3, 0}}));
}

// A size that must be fixed needs what was written so far to reach the file, and a seek back:
// where either fails, leaving the chunk fails, and so does the close.
TEST_F(Riff, AFixUpThatFailsIsAFailure) {
  struct Case {
    const char* name;
    std::uint64_t declared;  // the size the chunk is created with; 4 is right
    bool pipe;               // written into a pipe, which cannot seek; else into /dev/full
    bool ok;
  };
  const std::vector<Case> cases = {
      {"a pipe, the size right already: no seek is needed", 4, true, true},
      {"a pipe, the size to be fixed", 0, true, false},
      {"a full disk, the size to be fixed", 0, false, false},
  };
  for (const Case& c : cases) {
    int ends[2] = {-1, -1};
    std::string path = "/dev/full";
    if (c.pipe) {
      ASSERT_EQ(pipe(ends), 0);
      path = "/dev/fd/" + std::to_string(ends[1]);
    }
    File out;
    ASSERT_TRUE(out.Open(path, File::Mode::kCreate)) << c.name;
    riff::RiffWriter file(out);
    if (c.pipe) close(ends[1]);
    ChunkInfo chunk;
    chunk.id = FourCC("data");
    chunk.size = c.declared;
    ASSERT_TRUE(file.CreateChunk(chunk, false)) << c.name;
    ASSERT_TRUE(file.Write(Bytes{1, 2, 3, 4}.data(), 4)) << c.name;
    EXPECT_EQ(file.Ascend(chunk), c.ok) << c.name;
    EXPECT_EQ(out.Close(), c.ok) << c.name;
    if (c.pipe) {
      Bytes got(64);  // less than a pipe holds: all of it is there at once
      const ssize_t n = read(ends[0], got.data(), got.size());
      close(ends[0]);
      ASSERT_GE(n, 0) << c.name;
      got.resize(static_cast<std::size_t>(n));
      // Either way the header went out as created: a pipe's reader sees the placeholder.
      EXPECT_EQ(got,
                Cat({Ascii("data"), Le32(static_cast<std::uint32_t>(c.declared)), {1, 2, 3, 4}}))
          << c.name;
    }
  }
}

// 32 bits hold the size of 4 GiB less one byte: a chunk that grows beyond that cannot be
// written, when it is created or when it is left. (Into /dev/null, which seeks and keeps nothing.)
TEST_F(Riff, ASizeItsFieldCannotHoldIsAFailure) {
  for (const std::uint64_t size : {riff::kMaxChunkSize, riff::kMaxChunkSize + 1}) {
    File out;
    ASSERT_TRUE(out.Open("/dev/null", File::Mode::kCreate));
    riff::RiffWriter file(out);
    ChunkInfo declared;
    declared.id = FourCC("data");
    declared.size = size;
    EXPECT_EQ(file.CreateChunk(declared, false), size <= riff::kMaxChunkSize) << size;
    ChunkInfo chunk;  // created with a placeholder, then written
    chunk.id = FourCC("data");
    ASSERT_TRUE(file.CreateChunk(chunk, false));
    for (std::uint64_t left = size; left > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, File::kBufferSize));
      ASSERT_NE(file.WriteSpace(n), nullptr);  // left as it is: only the count matters
      file.Commit(n);
      left -= n;
    }
    EXPECT_EQ(file.Ascend(chunk), size <= riff::kMaxChunkSize) << size;
  }
}

}  // namespace

// Both programs when their input is a FIFO, which cannot seek and arrives in pieces, wavwrap
// killed half-way through a stream, wavunwrap interrupted at its wait, a read error planted
// after a chosen count of bytes, and both on a small file system that really fills up (unlike
// /dev/full, it takes bytes until it is full). (/dev/full, a directory as the input and an
// output that cannot be created are in cli_wrap_test.cpp and cli_unwrap_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "background_program.h"
#include "fifo_writer.h"
#include "run_program.h"
#include "test_files.h"

namespace {

const std::string kHeader = "WAV Header: 2 channels 44100 Hz 16 bits\n";
const Bytes kFmt16 = Cat({Le16(1), Le16(2), Le32(44100), Le32(176400), Le16(4), Le16(16)});

// Feeds `bytes` into the FIFO at `path` in pieces of `piece` bytes, from a thread of its own,
// while the program under test reads.
class Feeder {
 public:
  Feeder(std::string path, const Bytes& bytes, std::size_t piece)
      : path_(std::move(path)), thread_([=, this] {
          Feed(bytes, piece);
          done_ = true;
        }) {}
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  // When the test ends early (the program could not start, say), reads and drops what is still
  // being fed, so that the thread ends now and not when it gives up waiting for a reader.
  ~Feeder() {
    if (!thread_.joinable()) return;
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    while (!done_) {
      char buffer[65536];
      if (fd < 0 || read(fd, buffer, sizeof buffer) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (fd >= 0) close(fd);
    thread_.join();
  }
  // True once every byte went in.
  bool Join() {
    thread_.join();
    return fed_;
  }

 private:
  void Feed(const Bytes& bytes, std::size_t piece) {
    if (!writer_.Open(path_)) return;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const auto end =
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, bytes.size()));
      if (!writer_.Write(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), end))) return;
    }
    fed_ = true;
    writer_.Close();
  }

  std::string path_;
  FifoWriter writer_;
  bool fed_ = false;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    // FIFOs and SIGKILL are POSIX things; a Windows build started through Wine has neither.
    // (A Linux build for another machine, started through its emulator, has both.)
    if (IsWindowsProgram(wrap) || IsWindowsProgram(unwrap)) {
      GTEST_SKIP() << "FIFOs and signals: POSIX programs only";
    }
  }
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
    ProgramOptions options;
    options.workingDirectory = dir.path().string();
    return RunProgram(program, args, options);
  }
  std::string wrap = ProgramPath("WAVWRAP", WAVWRAP_PATH);
  std::string unwrap = ProgramPath("WAVUNWRAP", WAVUNWRAP_PATH);
  ScratchDir dir;
};

TEST_F(FaultTest, WavwrapReadsAStreamFromAFifo) {
  const Bytes stream = RandomBytes(300001, 21);  // many reader buffers, and a pipe's worth
  MakeFifo(dir / "s.dts");
  Feeder feeder(dir / "s.dts", stream, 4099);
  const ProgramResult r = Run(wrap, {"s.dts"});
  EXPECT_TRUE(feeder.Join());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.substr(0, 19 + kHeader.size()), "Creating s.dts.wav\n" + kHeader);
  EXPECT_EQ(ReadFile(dir / "s.dts.wav"), ExpectedWaveFile(ReferenceSamples(stream)));
}

TEST_F(FaultTest, WavunwrapReadsAWaveFileFromAFifo) {
  // The chunks to skip cannot be sought past in a FIFO: they are read and dropped.
  const Bytes stream = RandomBytes(70000, 22);
  const Bytes samples = SampleBytes(ReferenceSamples(stream));
  const Bytes list = Chunk("LIST", Cat({Ascii("INFO"), Chunk("INAM", Ascii("Odd title"))}));
  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"tagged",
       Chunk("RIFF", Cat({Ascii("WAVE"), Chunk("JUNK", RandomBytes(10001, 23)),
                          Chunk("fmt ", Cat({kFmt16, Le16(22), RandomBytes(22, 24)})), list,
                          Chunk("data", samples), list, Chunk("id3 ", RandomBytes(3000, 25))}))},
      {"unfinished, both sizes 0xFFFFFFFF",
       Cat({Ascii("RIFF"), Le32(0xFFFFFFFF), Ascii("WAVE"), Chunk("fmt ", Cat({kFmt16, Le16(18)})),
            Ascii("data"), Le32(0xFFFFFFFF), samples})},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "in.wav");
    MakeFifo(dir / "in.wav");
    Feeder feeder(dir / "in.wav", c.file, 1000);
    const ProgramResult r = Run(unwrap, {"in.wav"});
    feeder.Join();  // wavunwrap stops reading at the end of the data
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.output, "Creating in.wav.dts\n" + kHeader + "\n") << c.name;
    EXPECT_EQ(ReadFile(dir / "in.wav.dts"), RoundTripPrefix(stream)) << c.name;
  }
}

// After "Bad nbread !" wavunwrap waits for Enter; Ctrl-C there must cost only the odd last byte,
// not what it still held in its output buffer: a stream that fits in the buffer, and one that
// leaves part of it there. Standard input is a FIFO that never gives a key; the message, read
// from a FIFO as its standard output, says that the wait has begun.
TEST_F(FaultTest, WavunwrapInterruptedAtItsWaitHasWrittenAllButTheOddByte) {
  for (const std::size_t length : {std::size_t{7000}, std::size_t{7} << 18}) {
    const Bytes stream = RandomBytes(length, 29);
    Bytes data = SampleBytes(ReferenceSamples(stream));
    data.push_back(0x5A);
    WriteFile(dir / "odd.wav", CdWaveFile(data));
    std::filesystem::remove(dir / "keys");
    std::filesystem::remove(dir / "console");
    MakeFifo(dir / "keys");
    MakeFifo(dir / "console");
    BackgroundProgram program(unwrap, {"odd.wav"}, dir.path().string(), dir / "keys",
                              dir / "console");
    const int console = open((dir / "console").c_str(), O_RDONLY);
    ASSERT_GE(console, 0);
    std::string text;
    const std::string wait = "Bad nbread !\n";
    while (text.find(wait) == std::string::npos) {
      char buffer[256];
      const ssize_t n = read(console, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(console);
    ASSERT_EQ(text, "Creating odd.wav.dts\n" + kHeader + wait) << length;
    program.Kill(SIGINT);
    program.Wait();
    ASSERT_EQ(program.Signal(), SIGINT) << length;
    EXPECT_EQ(ReadFile(dir / "odd.wav.dts"), stream) << length;
  }
}

// Sets an environment variable for the programs that a test starts, until it goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): before any child starts
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { unsetenv(name_); }  // NOLINT(concurrency-mt-unsafe)

 private:
  const char* name_;
};

// A read that fails after some bytes of the data is a read error, whatever their count: never
// "Bad nbread !" (and its wait), even when the count is odd. The whole samples before it are
// kept. The fault is planted by a copy of wavunwrap built beside it for this (see
// tests/support/read_fault.cpp): no real file fails on demand.
TEST_F(FaultTest, AReadErrorAfterAnyCountOfDataIsAReadError) {
  const std::string faulty =
      (std::filesystem::path(unwrap).parent_path() / "wavunwrap-read-fault").string();
  if (!std::filesystem::exists(faulty)) {
    GTEST_SKIP() << "no " << faulty << " beside the wavunwrap under test (a build of its own)";
  }
  const Bytes stream = RandomBytes(7 * 3000, 30);  // 12000 samples, 24000 bytes of data
  const Bytes file = CdWaveFile(SampleBytes(ReferenceSamples(stream)));
  WriteFile(dir / "in.wav", file);
  constexpr std::size_t kHeaderBytes = 44;
  // Data bytes before the fault: none, odd and even, within a first block, across blocks, and
  // odd with the block that fails shorter than its whole.
  for (const std::size_t data : {0u, 1u, 2u, 2047u, 2048u, 5001u, 9999u}) {
    const ScopedEnvironment fault("WAVWRAP_READ_FAULT_AFTER", std::to_string(kHeaderBytes + data));
    const ProgramResult r = Run(faulty, {"in.wav"});
    EXPECT_EQ(r.status, 1) << data;
    EXPECT_EQ(r.output, "Creating in.wav.dts\n" + kHeader + "\nERROR: unable to read in.wav\n")
        << data;
    const std::size_t kept = 14 * (data / 2) / 8;
    EXPECT_EQ(ReadFile(dir / "in.wav.dts"),
              Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(kept)))
        << data;
  }
}

// Runs `program` on `name`, in a directory on a tmpfs of kSmallDisk bytes of its own, mounted in
// a private mount namespace (`unshare -m`, or `unshare -rm` as an ordinary user, where the system
// lets users have namespaces of their own) so that nothing else on the machine sees it. `name`
// is a symbolic link to `target`, so the input takes no room there, and the output, `name` +
// `suffix`, has the whole file system to fill. Afterwards the output is copied to `copy`. Skips
// the test, with the reason, where the machine forbids the mount; in CI, which runs as root, the
// mount must work, and not having it fails the test.
constexpr std::size_t kSmallDisk = 300 * 1024;

ProgramResult RunOnASmallDisk(const ScratchDir& dir, const std::string& program,
                              const std::string& target, const std::string& name,
                              const std::string& suffix, const std::string& copy, bool& mounted) {
  const std::string mountPoint = dir / "small";
  const std::string marker = dir / "mounted";
  std::filesystem::create_directory(mountPoint);
  std::filesystem::remove(marker);
  // $1 tmpfs size, $2 mount point, $3 program, $4 target, $5 name, $6 output suffix, $7 marker,
  // $8 copy, $9 the launcher's words (split by the shell), if any. The marker tells a mount that
  // was refused from everything after it. The shells are this machine's own, so they run
  // directly; only the program goes through the launcher.
  const std::string script = R"(mount -t tmpfs -o "size=$1" wavwrap-test "$2" || exit 125
: >"$7"
ln -s "$4" "$2/$5" && cd "$2" || exit 125
$9 "$3" "$5"
status=$?
cp "$5$6" "$8" || exit 125
exit $status
)";
  const std::string unshare = geteuid() == 0 ? "exec unshare -m" : "exec unshare -rm";
  ProgramOptions options;
  options.workingDirectory = dir.path().string();
  options.direct = true;
  ProgramResult r =
      RunProgram("/bin/sh",
                 {"-c", unshare + R"( sh -c "$0" sh "$@")", script, std::to_string(kSmallDisk),
                  mountPoint, program, target, name, suffix, marker, copy, Launcher()},
                 options);
  mounted = std::filesystem::exists(marker);
  return r;
}

// CI runs as root, and there the mount must work rather than let the test skip.
bool MustMount() {
  const char* ci = std::getenv("CI");  // NOLINT(concurrency-mt-unsafe)
  return ci != nullptr && std::string(ci) == "true" && geteuid() == 0;
}

const char* const kNoMount = "this machine does not let the test mount a tmpfs of its own: ";

TEST_F(FaultTest, WavwrapOnAFullDiskKeepsTheWholeSamplesUnderTrueSizes) {
  // The disk fills at the first write of the 1 MiB output buffer, in the middle of the stream;
  // or, for a WAVE file that fits in the buffer, at its last write, when the file is closed.
  for (const std::size_t length : {std::size_t{1} << 20, std::size_t{400000}}) {
    const Bytes stream = RandomBytes(length, 27);
    WriteFile(dir / "big.dts", stream);
    bool mounted = false;
    const ProgramResult r =
        RunOnASmallDisk(dir, wrap, dir / "big.dts", "big.dts", ".wav", dir / "copy.wav", mounted);
    if (!mounted) {
      ASSERT_FALSE(MustMount()) << "CI runs as root, yet no tmpfs could be mounted: " << r.errors;
      GTEST_SKIP() << kNoMount << r.errors;
    }
    EXPECT_EQ(r.status, 1) << length;
    EXPECT_EQ(r.output.substr(0, 21 + kHeader.size()), "Creating big.dts.wav\n" + kHeader);
    const std::string last = "\nERROR: unable to write big.dts.wav\n";
    ASSERT_GE(r.output.size(), last.size());
    EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last) << length;

    // The file system took what it had room for: far more than nothing, and no more than its
    // size.
    const Bytes file = ReadFile(dir / "copy.wav");
    ASSERT_GT(file.size(), kSmallDisk / 2) << length;
    ASSERT_LE(file.size(), kSmallDisk) << length;
    // Its sizes are the true ones, of the whole samples on it: headers and samples, exactly.
    const std::size_t samples = (file.size() - 46) / 2;
    const Bytes header = Cat({Ascii("RIFF"), Le32(static_cast<std::uint32_t>(38 + 2 * samples)),
                              Ascii("WAVE"), Ascii("fmt "), Le32(18), Cat({kFmt16, Le16(18)}),
                              Ascii("data"), Le32(static_cast<std::uint32_t>(2 * samples))});
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 46), header) << length;
    auto expected = ReferenceSamples(stream);
    expected.resize(samples);
    EXPECT_EQ(file, ExpectedWaveFile(expected)) << length;
  }
}

TEST_F(FaultTest, WavunwrapOnAFullDiskKeepsTheStreamThatReachedIt) {
  const Bytes stream = RandomBytes(7 << 17, 28);  // 896 KiB: far too large
  WriteFile(dir / "big.wav", CdWaveFile(SampleBytes(ReferenceSamples(stream))));
  bool mounted = false;
  const ProgramResult r =
      RunOnASmallDisk(dir, unwrap, dir / "big.wav", "big.wav", ".dts", dir / "copy.dts", mounted);
  if (!mounted) {
    ASSERT_FALSE(MustMount()) << "CI runs as root, yet no tmpfs could be mounted: " << r.errors;
    GTEST_SKIP() << kNoMount << r.errors;
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.substr(0, 21 + kHeader.size()), "Creating big.wav.dts\n" + kHeader);
  const std::string last = "\nERROR: unable to write big.wav.dts\n";
  ASSERT_GE(r.output.size(), last.size());
  EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last);
  const Bytes out = ReadFile(dir / "copy.dts");
  ASSERT_GT(out.size(), kSmallDisk / 2);
  ASSERT_LE(out.size(), kSmallDisk);
  EXPECT_EQ(out, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(out.size())));
}

TEST_F(FaultTest, AWriterKilledHalfWayLeavesAFileThatUnwraps) {
  const Bytes stream = RandomBytes(3 << 20, 26);
  MakeFifo(dir / "live.dts");
  BackgroundProgram writer(wrap, {"live.dts"}, dir.path().string());
  FifoWriter fifo;
  ASSERT_TRUE(fifo.Open(dir / "live.dts"));
  // Several times the output's 1 MiB buffer, so that some of the file is on disk; the FIFO stays
  // open, so wavwrap is still waiting for the rest of the stream when it is killed.
  ASSERT_TRUE(fifo.Write(stream));
  const std::string wave = dir / "live.dts.wav";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(wave) || std::filesystem::file_size(wave) < 512 * 1024) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the output never grew";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  writer.Kill(SIGKILL);
  writer.Wait();
  ASSERT_EQ(writer.Signal(), SIGKILL);
  fifo.Close();

  // Unfinished: both sizes still read "to the end of the file".
  const Bytes file = ReadFile(wave);
  const Bytes header = Cat({Ascii("RIFF"), Le32(0xFFFFFFFF), Ascii("WAVE"), Ascii("fmt "), Le32(18),
                            Cat({kFmt16, Le16(18)}), Ascii("data"), Le32(0xFFFFFFFF)});
  ASSERT_GT(file.size(), header.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size())), header);

  // Every whole sample on disk comes back, exactly.
  const std::size_t dataBytes = file.size() - header.size();
  const std::size_t recovered = 14 * (dataBytes / 2) / 8;
  const ProgramResult r = Run(unwrap, {"live.dts.wav"});
  EXPECT_EQ(r.status, dataBytes % 2 == 0 ? 0 : 1);
  const Bytes out = ReadFile(wave + ".dts");
  ASSERT_GT(out.size(), 0u);
  EXPECT_EQ(out, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(recovered)));
}

}  // namespace

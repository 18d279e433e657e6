// Both programs when their input is a FIFO, which cannot seek and arrives in pieces, and wavwrap
// killed half-way through a stream. (A full disk, a directory as the input and an output that
// cannot be created are in cli_wrap_test.cpp and cli_unwrap_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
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

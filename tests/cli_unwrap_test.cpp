// wavunwrap as a user runs it, and round trips through both programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "run_program.h"
#include "test_files.h"

namespace {

const std::string kHeader = "WAV Header: 2 channels 44100 Hz 16 bits\n";

std::string Usage(const std::string& name) {
  return "Usage: " + name +
         " <file.wav>\n\t <file.wav.dts> will be produced in the same directory.\n";
}

// Googletest builds a new fixture for each test, so no test finds the output of another. Inside a
// test that loops, files stay from pass to pass, which is why some loops remove the old output
// first.
class WavunwrapCli : public testing::Test {
 protected:
  // A working directory set by the caller wins; otherwise the program runs in the scratch
  // directory. Tests can then pass bare names like a.wav and expect the same bare names in the
  // messages, while they reach the files through `dir`.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                    ProgramOptions options = {}) {
    if (options.workingDirectory.empty()) options.workingDirectory = dir.path().string();
    return RunProgram(program, args, options);
  }
  ProgramResult Unwrap(const std::vector<std::string>& args, ProgramOptions options = {}) {
    return Run(unwrap, args, std::move(options));
  }
  std::string wrap = ProgramPath("WAVWRAP", WAVWRAP_PATH);
  std::string unwrap = ProgramPath("WAVUNWRAP", WAVUNWRAP_PATH);
  ScratchDir dir;
};

// The low 14 bits of each little-endian word count: 01 1111 1111 1111 from the first and 10 1000
// 0000 0000 from the second. Joined they read 7F FE 80 and four bits more, which are dropped.
TEST_F(WavunwrapCli, UnwrapsTheData) {
  // 0x1FFF 0xE800: 28 bits, of which 24 make whole bytes.
  WriteFile(dir / "a.wav", CdWaveFile({0xFF, 0x1F, 0x00, 0xE8}));
  const ProgramResult r = Unwrap({"a.wav"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Creating a.wav.dts\n" + kHeader + "\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(ReadFile(dir / "a.wav.dts"), (Bytes{0x7F, 0xFE, 0x80}));
}

TEST_F(WavunwrapCli, AnEmptyDataChunkGivesAnEmptyStream) {
  WriteFile(dir / "a.wav", CdWaveFile({}));
  const ProgramResult r = Unwrap({"a.wav"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Creating a.wav.dts\n" + kHeader + "\n");
  EXPECT_EQ(ReadFile(dir / "a.wav.dts"), Bytes{});
}

// Data that starts on a multiple of the block size (a JUNK chunk puts it at 4096) is taken in
// place, block after block, up to the very end of each buffer full: the stream stays whole
// across the refills of several buffers, whether the data ends at its declared size or, in an
// unfinished file, at the end of the file.
TEST_F(WavunwrapCli, DataAlignedToBlocksAcrossSeveralBuffers) {
  // A multiple of 7 leaves nothing over: 7 bytes are 56 bits, or four 14-bit words. The 2800000
  // bytes become 1600000 words, and the whole stream must come back.
  const Bytes stream = RandomBytes(7 * 400000, 13);  // 3.2 MB of data, three buffers and more
  const Bytes fmt = Cat({Le16(1), Le16(2), Le32(44100), Le32(176400), Le16(4), Le16(16)});
  const Bytes data = SampleBytes(ReferenceSamples(stream));
  // The bytes before the data add up to 4096: 8 for RIFF and its size, 4 for WAVE, 24 for the fmt
  // chunk, 8 + 4044 for JUNK and 8 for the data chunk's own header. Changing one of them needs a
  // new JUNK length.
  const Bytes body = Cat({Ascii("WAVE"), Chunk("fmt ", fmt), Chunk("JUNK", Bytes(4044, 0))});
  for (const bool finished : {true, false}) {
    const Bytes wave = finished
                           ? Chunk("RIFF", Cat({body, Chunk("data", data)}))
                           : ChunkWithSize("RIFF", 0xFFFFFFFF,
                                           Cat({body, ChunkWithSize("data", 0xFFFFFFFF, data)}));
    ASSERT_EQ(wave.size() - data.size(), 4096u);
    WriteFile(dir / "a.wav", wave);
    const ProgramResult r = Unwrap({"a.wav"});
    EXPECT_EQ(r.status, 0) << finished;
    EXPECT_EQ(r.output, "Creating a.wav.dts\n" + kHeader + "\n") << finished;
    EXPECT_EQ(ReadFile(dir / "a.wav.dts"), stream) << "finished: " << finished;
  }
}

// Half a sample at the end is reported, but the samples before it are kept. 2047 bytes hold 1023
// words, 14322 bits, so 1790 whole bytes; 2049 hold 1024 words and give 1792; a single byte holds
// no word and gives an empty stream.
TEST_F(WavunwrapCli, AnOddBlockKeepsItsWholeSamples) {
  struct Case {
    std::size_t dataBytes;
    std::size_t streamBytes;
  };
  for (const Case& c : std::vector<Case>{{2047, 1023 * 14 / 8}, {2049, 1792}, {1, 0}}) {
    // The 8 extra bytes make the samples outrun `dataBytes`, so the resize below cuts and never
    // pads with zeros: for 2047, a stream of 1799 bytes gives 1028 samples, or 2056 bytes.
    const Bytes stream = RandomBytes(c.dataBytes * 7 / 8 + 8, 4);
    Bytes data = SampleBytes(ReferenceSamples(stream));
    data.resize(c.dataBytes);
    WriteFile(dir / "odd.wav", CdWaveFile(data));
    ProgramOptions options;
    // After its message the program waits for Enter; this line end answers it.
    options.input = "\n";
    const ProgramResult r = Unwrap({"odd.wav"}, options);
    EXPECT_EQ(r.status, 1) << c.dataBytes;
    EXPECT_EQ(r.output, "Creating odd.wav.dts\n" + kHeader + "Bad nbread !\n\n") << c.dataBytes;
    EXPECT_EQ(ReadFile(dir / "odd.wav.dts"),
              Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.streamBytes)))
        << c.dataBytes;
  }
}

// Three bytes are a sample and a half, enough to bring on the message and the wait. The end of the
// input has to release the wait just as Enter does, or a run without a keyboard would hang.
TEST_F(WavunwrapCli, TheWaitForEnterEndsWithStandardInput) {
  WriteFile(dir / "odd.wav", CdWaveFile({1, 2, 3}));
  const ProgramResult r = Unwrap({"odd.wav"});  // standard input is /dev/null
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Bad nbread !\n"), std::string::npos);
}

TEST_F(WavunwrapCli, WrongUsagePrintsUsage) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"a.wav", "b.wav"}}) {
    const ProgramResult r = Unwrap(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, Usage(unwrap));
  }
}

TEST_F(WavunwrapCli, WithoutEvenAProgramNameTheUsageNamesWavunwrap) {
  if (!Launcher().empty()) {
    GTEST_SKIP() << "started by " << Launcher() << ", a program always has a name (on Windows "
                 << "even an empty command line gives it its own path)";
  }
  ProgramOptions options;
  options.noArguments = true;
  const ProgramResult r = Unwrap({}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, Usage("wavunwrap"));
}

// A file that opens but holds no wave data gets the same message as a missing one. Each input must
// be refused before an output is made, hence the check that no .dts file appears.
TEST_F(WavunwrapCli, FilesThatCannotBeOpened) {
  WriteFile(dir / "text.wav", Ascii("not a wave file at all"));
  std::filesystem::create_directory(dir / "folder.wav");
  struct Case {
    std::string name;
    std::string output;
  };
  // Windows opens no directory as a file; elsewhere a directory opens, and its first read fails.
  const std::string folderError = IsWindowsProgram(unwrap) ? "ERROR: unable to open folder.wav\n"
                                                           : "ERROR: unable to read folder.wav\n";
  for (const Case& c : std::vector<Case>{{"missing.wav", "ERROR: unable to open missing.wav\n"},
                                         {"text.wav", "ERROR: unable to open text.wav\n"},
                                         {"folder.wav", folderError}}) {
    const ProgramResult r = Unwrap({c.name});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.output, c.output);
    EXPECT_FALSE(std::filesystem::exists(dir / (c.name + ".dts"))) << c.name;
  }
}

TEST_F(WavunwrapCli, AnOutputThatCannotBeCreatedIsAnError) {
  WriteFile(dir / "a.wav", CdWaveFile({}));
  std::filesystem::create_directory(dir / "a.wav.dts");
  const ProgramResult r = Unwrap({"a.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "ERROR: unable to create a.wav.dts\n");
}

TEST_F(WavunwrapCli, AFullDiskIsAnError) {
  WriteFile(dir / "a.wav", CdWaveFile(RandomBytes(4000, 8)));
  // /dev/full can be opened but fails writes for lack of space, so the output opens through the
  // link and fails later. That is why the error comes after the Creating and header lines.
  std::filesystem::create_symlink("/dev/full", dir / "a.wav.dts");
  const ProgramResult r = Unwrap({"a.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Creating a.wav.dts\n" + kHeader + "\nERROR: unable to write a.wav.dts\n");
}

// Both names reach one file, so opening the output for writing would empty the input. The refusal
// has to come before that, which the unchanged bytes of x.wav show.
TEST_F(WavunwrapCli, AnOutputNameThatLeadsBackToTheInputIsRefused) {
  const Bytes wave = CdWaveFile(RandomBytes(4000, 12));
  for (const bool symbolic : {true, false}) {
    const char* kind = symbolic ? "symbolic link" : "hard link";
    WriteFile(dir / "x.wav", wave);
    std::filesystem::remove(dir / "x.wav.dts");
    if (symbolic) {
      std::filesystem::create_symlink("x.wav", dir / "x.wav.dts");
    } else {
      std::filesystem::create_hard_link(dir / "x.wav", dir / "x.wav.dts");
    }
    const ProgramResult r = Unwrap({"x.wav"});
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_EQ(r.output, "ERROR: x.wav.dts is the same file as x.wav\n") << kind;
    EXPECT_EQ(ReadFile(dir / "x.wav"), wave) << kind;
    EXPECT_EQ(std::filesystem::is_symlink(dir / "x.wav.dts"), symbolic) << kind;
  }
}

TEST_F(WavunwrapCli, AnOutputOfItsOwnOrALinkToAnotherFileIsReplaced) {
  const Bytes wave = CdWaveFile({0xFF, 0x1F, 0x00, 0xE8});
  // The old content is 100 bytes and the new stream 3, so an output overwritten without being cut
  // to its new length would fail the comparison.
  const Bytes other = RandomBytes(100, 13);
  for (const bool link : {false, true}) {
    const char* kind = link ? "link to another file" : "file of its own";
    WriteFile(dir / "x.wav", wave);
    std::filesystem::remove(dir / "x.wav.dts");
    WriteFile(dir / "other", other);
    if (link) {
      std::filesystem::create_symlink("other", dir / "x.wav.dts");
    } else {
      WriteFile(dir / "x.wav.dts", other);
    }
    const ProgramResult r = Unwrap({"x.wav"});
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.output, "Creating x.wav.dts\n" + kHeader + "\n") << kind;
    EXPECT_EQ(ReadFile(dir / "x.wav.dts"), (Bytes{0x7F, 0xFE, 0x80})) << kind;
    EXPECT_EQ(ReadFile(dir / "x.wav"), wave) << kind;
  }
}

TEST_F(WavunwrapCli, LongPathsAreConverted) {
  std::filesystem::path deep = dir.path();
  std::string relative;
  // Names of 200 characters stay below the usual limit of 255 for a single name, while the whole
  // path given to the program comes to 1211 characters.
  for (int i = 0; i < 6; ++i) {
    const std::string part(200, static_cast<char>('k' + i));
    deep /= part;
    relative += part + "/";
  }
  std::filesystem::create_directories(deep);
  WriteFile((deep / "a.wav").string(), CdWaveFile({0xFF, 0x1F, 0x00, 0xE8}));
  const ProgramResult r = Unwrap({relative + "a.wav"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile((deep / "a.wav.dts").string()), (Bytes{0x7F, 0xFE, 0x80}));
}

// A word takes 14 bits and a byte 8, and each conversion drops the bits that do not fill one. So 2
// bytes make one word, of which one byte returns, and 8 bytes make four words and return 7.
TEST_F(WavunwrapCli, RoundTripsKeepAllButTheLastPartialWord) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 64; ++n) lengths.push_back(n);
  // 1792 bytes fill exactly 1024 words; the first four lengths lie just below, on and just above
  // that, and one byte past twice as much.
  for (std::size_t n : {1791u, 1792u, 1793u, 3585u, 123457u, 1000000u}) lengths.push_back(n);
  for (std::size_t length : lengths) {
    const Bytes stream = RandomBytes(length, static_cast<std::uint32_t>(length) * 3 + 1);
    WriteFile(dir / "s.dts", stream);
    ASSERT_EQ(Run(wrap, {"s.dts"}).status, 0) << length;
    const ProgramResult r = Unwrap({"s.dts.wav"});
    ASSERT_EQ(r.status, 0) << length;
    ASSERT_EQ(ReadFile(dir / "s.dts.wav.dts"), RoundTripPrefix(stream)) << length;
  }
}

TEST_F(WavunwrapCli, NamesBeyondAsciiRoundTrip) {
  // Greek, Polish and Japanese, an en dash, and a character beyond 16 bits (a surrogate pair in
  // Windows' UTF-16), in a file and in a directory name. No ANSI code page holds all of them.
  std::filesystem::create_directory(dir / "Płyta Ω");
  // The last name holds a directory, which must exist before the loop; its output has to land
  // there too, next to the input.
  for (const std::string name :
       {"Ωμέγα – 東京.dts", "Zażółć gęślą jaźń.dts", "🎵 track.dts", "Płyta Ω/01 – Ścieżka.dts"}) {
    const Bytes stream = RandomBytes(7000, 5);  // a multiple of 7 bytes: it all comes back
    WriteFile(dir / name, stream);
    const ProgramResult wrapped = Run(wrap, {name});
    EXPECT_EQ(wrapped.status, 0) << name;
    EXPECT_EQ(wrapped.output, "Creating " + name + ".wav\n" + kHeader + "\n");
    EXPECT_EQ(ReadFile(dir / (name + ".wav")), ExpectedWaveFile(ReferenceSamples(stream))) << name;
    const ProgramResult unwrapped = Run(unwrap, {name + ".wav"});
    EXPECT_EQ(unwrapped.status, 0) << name;
    EXPECT_EQ(unwrapped.output, "Creating " + name + ".wav.dts\n" + kHeader + "\n");
    EXPECT_EQ(ReadFile(dir / (name + ".wav.dts")), stream) << name;
  }
}

}  // namespace

// wavwrap as a user runs it: what it prints, its exit status, and the bytes of the file it leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"
#include "test_files.h"

namespace {

const std::string kHeader = "WAV Header: 2 channels 44100 Hz 16 bits\n";
const std::string kUsage =
    "Usage: %s <file.dts>\n\t <file.dts.wav> will be produced in the same directory.\n";

// The program's name takes the place of the two characters %s. The template must keep that mark:
// without it `find` returns npos and `replace` throws.
std::string Usage(const std::string& name) {
  std::string text = kUsage;
  return text.replace(text.find("%s"), 2, name);
}

class WavwrapCli : public testing::Test {
 protected:
  // Unless a test sets a working directory, the program runs in the scratch directory, so bare
  // names in arguments and messages mean the files the test made there.
  ProgramResult Wrap(const std::vector<std::string>& args, ProgramOptions options = {}) {
    if (options.workingDirectory.empty()) options.workingDirectory = dir.path().string();
    return RunProgram(program, args, options);
  }
  std::string program = ProgramPath("WAVWRAP", WAVWRAP_PATH);
  ScratchDir dir;
};

TEST_F(WavwrapCli, WrapsAStream) {
  // These 32 bits are cut into 14-bit words, highest bit first: 01 1111 1111 1111 is 0x1FFF, and
  // 10 1000 0000 0000 has its top bit set, so sign extension makes it 0xE800. The last four bits
  // fill no word and are dropped.
  WriteFile(dir / "song.dts", {0x7F, 0xFE, 0x80, 0x01});
  const ProgramResult r = Wrap({"song.dts"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Creating song.dts.wav\n" + kHeader + "\n");
  EXPECT_EQ(r.errors, "");
  // 42 counts what follows the size field: 4 for WAVE, 8 + 18 for the fmt chunk and 8 + 4 for the
  // data. In the fmt bytes, 0xAC44 is 44100 samples a second and 0x2B110 is 176400 bytes a second,
  // four for each pair of samples.
  EXPECT_EQ(ReadFile(dir / "song.dts.wav"),
            Cat({Ascii("RIFF"), Le32(42), Ascii("WAVE"), Ascii("fmt "), Le32(18),
                 Bytes{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04,
                       0x00, 0x10, 0x00, 0x12, 0x00},
                 Ascii("data"), Le32(4), Bytes{0xFF, 0x1F, 0x00, 0xE8}}));
}

TEST_F(WavwrapCli, StreamLengthsAtTheEdges) {
  // 1 byte is too short for a sample, 2 give one, 7 give exactly four, and 8 still four. 1792
  // bytes fill exactly 1024 words, and 1793 leave a byte over. An empty input still makes a wave
  // file and ends with status 0.
  for (std::size_t length : {0u, 1u, 2u, 7u, 8u, 1792u, 1793u, 100000u}) {
    const Bytes stream = RandomBytes(length, static_cast<std::uint32_t>(length) + 11);
    WriteFile(dir / "s.dts", stream);
    const ProgramResult r = Wrap({"s.dts"});
    EXPECT_EQ(r.status, 0) << length;
    // 19 is the length of the Creating line with its line end. What is printed between the header
    // line and the last line end is left open here.
    EXPECT_EQ(r.output.substr(0, 19 + kHeader.size()), "Creating s.dts.wav\n" + kHeader);
    EXPECT_EQ(r.output.back(), '\n');
    EXPECT_EQ(ReadFile(dir / "s.dts.wav"), ExpectedWaveFile(ReferenceSamples(stream))) << length;
  }
}

TEST_F(WavwrapCli, WrongUsagePrintsUsageAndTouchesNothing) {
  // The input exists, so the number of arguments is the only reason to refuse.
  WriteFile(dir / "a.dts", {1, 2});
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"a.dts", "b.dts"}}) {
    const ProgramResult r = Wrap(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, Usage(program));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a.dts.wav"));
}

TEST_F(WavwrapCli, WithoutEvenAProgramNameTheUsageNamesWavwrap) {
  if (!Launcher().empty()) {
    GTEST_SKIP() << "started by " << Launcher() << ", a program always has a name (on Windows "
                 << "even an empty command line gives it its own path)";
  }
  ProgramOptions options;
  options.noArguments = true;
  const ProgramResult r = Wrap({}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, Usage("wavwrap"));
}

TEST_F(WavwrapCli, AMissingInputIsAnError) {
  const ProgramResult r = Wrap({"nope.dts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "ERROR: unable to open nope.dts\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "nope.dts.wav"));
}

TEST_F(WavwrapCli, AnOutputThatCannotBeCreatedIsAnError) {
  WriteFile(dir / "a.dts", {1, 2});
  std::filesystem::create_directory(dir / "a.dts.wav");
  const ProgramResult r = Wrap({"a.dts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "ERROR: unable to create a.dts.wav\n");
}

// The output is created only once the input has given bytes: an input that cannot be read (a
// directory opens, and its first read fails) leaves a file of the output's name as it was, or
// makes none.
TEST_F(WavwrapCli, AnInputThatCannotBeReadLeavesTheOutputAsItWas) {
  std::filesystem::create_directory(dir / "folder");
  const Bytes earlier = RandomBytes(5000, 3);
  // The order matters: the first pass needs the output's name free, and the second puts a file
  // there.
  for (const bool outputExists : {false, true}) {
    if (outputExists) WriteFile(dir / "folder.wav", earlier);
    const ProgramResult r = Wrap({"folder"});
    EXPECT_EQ(r.status, 1) << outputExists;
    // Windows opens no directory as a file, so the error comes at the open.
    EXPECT_EQ(r.output, IsWindowsProgram(program) ? "ERROR: unable to open folder\n"
                                                  : "ERROR: unable to read folder\n")
        << outputExists;
    if (outputExists) {
      EXPECT_EQ(ReadFile(dir / "folder.wav"), earlier);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "folder.wav"));
    }
  }
}

TEST_F(WavwrapCli, AFullDiskIsAnError) {
  for (std::size_t length : {10u, 1000000u}) {  // failing at the last flush, and mid-stream
    WriteFile(dir / "a.dts", RandomBytes(length, 2));
    // The link from the first pass has to go, as create_symlink throws when the name is taken;
    // remove deletes the link itself, not what it leads to.
    std::filesystem::remove(dir / "a.dts.wav");
    std::filesystem::create_symlink("/dev/full", dir / "a.dts.wav");
    const ProgramResult r = Wrap({"a.dts"});
    EXPECT_EQ(r.status, 1) << length;
    const std::string last = "\nERROR: unable to write a.dts.wav\n";
    // Keeps the subtraction below from wrapping round when the output is too short. Only the end
    // of the output is compared, so the text before the error may vary with the length.
    ASSERT_GE(r.output.size(), last.size());
    EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last) << length;
  }
}

// Opening the output for writing would empty the input, since both names reach one file. The
// program must find this out first: c.dts has to keep its bytes, and the symbolic link has to
// remain a link.
TEST_F(WavwrapCli, AnOutputNameThatLeadsBackToTheInputIsRefused) {
  const Bytes stream = RandomBytes(7000, 9);
  for (const bool symbolic : {true, false}) {
    const char* kind = symbolic ? "symbolic link" : "hard link";
    WriteFile(dir / "c.dts", stream);
    std::filesystem::remove(dir / "c.dts.wav");
    if (symbolic) {
      std::filesystem::create_symlink("c.dts", dir / "c.dts.wav");
    } else {
      std::filesystem::create_hard_link(dir / "c.dts", dir / "c.dts.wav");
    }
    const ProgramResult r = Wrap({"c.dts"});
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_EQ(r.output, "ERROR: c.dts.wav is the same file as c.dts\n") << kind;
    EXPECT_EQ(ReadFile(dir / "c.dts"), stream) << kind;
    EXPECT_EQ(std::filesystem::is_symlink(dir / "c.dts.wav"), symbolic) << kind;
  }
}

// The check for a shared file must not catch outputs that merely exist: a regular file, or a link
// to some other file, is overwritten with status 0, and the input stays as it was.
TEST_F(WavwrapCli, AnOutputOfItsOwnOrALinkToAnotherFileIsReplaced) {
  const Bytes stream = RandomBytes(7000, 10);
  const Bytes other = RandomBytes(100, 11);
  for (const bool link : {false, true}) {
    const char* kind = link ? "link to another file" : "file of its own";
    WriteFile(dir / "c.dts", stream);
    std::filesystem::remove(dir / "c.dts.wav");
    WriteFile(dir / "other", other);
    if (link) {
      std::filesystem::create_symlink("other", dir / "c.dts.wav");
    } else {
      WriteFile(dir / "c.dts.wav", other);
    }
    const ProgramResult r = Wrap({"c.dts"});
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.output, "Creating c.dts.wav\n" + kHeader + "\n") << kind;
    EXPECT_EQ(ReadFile(dir / "c.dts.wav"), ExpectedWaveFile(ReferenceSamples(stream))) << kind;
    EXPECT_EQ(ReadFile(dir / "c.dts"), stream) << kind;
  }
}

TEST_F(WavwrapCli, LongPathsAreConverted) {
  std::filesystem::path deep = dir.path();
  std::string relative;
  for (int i = 0; i < 6; ++i) {  // well past 1024 characters in all
    const std::string part(200, static_cast<char>('a' + i));
    deep /= part;
    relative += part + "/";
  }
  std::filesystem::create_directories(deep);
  WriteFile((deep / "s.dts").string(), {0xFF, 0xFF});
  const ProgramResult r = Wrap({relative + "s.dts"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Creating " + relative + "s.dts.wav\n" + kHeader + "\n");
  // The input is 16 bits: the first 14, all ones, sign-extend to the single sample 0xFFFF, and the
  // other two are dropped.
  EXPECT_EQ(ReadFile((deep / "s.dts.wav").string()), ExpectedWaveFile({0xFFFF}));
}

}  // namespace

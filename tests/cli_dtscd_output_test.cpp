// What dtscd extract leaves in the output's directory when it is stopped at any moment, when it
// races another run for one name, and among names that a crash left; what a failure at any step
// of naming several outputs leaves, also on file systems without files of no name or without
// hard links (faults that tests/support/preload/file_system_faults.cpp plants); and the system's
// reason in each of its diagnostics, down to a disk that fills and one that is read-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "background_program.h"
#include "dts_frames.h"
#include "fifo_writer.h"
#include "run_program.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// A run of extract that writes several outputs, and what it must write.
struct SeveralOutputs {
  std::string what;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, Bytes>> outputs;
};

class DtscdOutput : public testing::Test {
 protected:
  void SetUp() override {
    if (IsWindowsProgram(program)) GTEST_SKIP() << "FIFOs and signals: POSIX programs only";
  }
  ProgramResult Dtscd(const std::vector<std::string>& args) {
    ProgramOptions options;
    options.workingDirectory = dir.path().string();
    return RunProgram(program, args, options);
  }
  // A shell of this machine around the program, which a launcher cannot start.
  ProgramResult Shell(const std::string& script, std::vector<std::string> args = {}) {
    ProgramOptions options;
    options.workingDirectory = dir.path().string();
    options.direct = true;
    args.insert(args.begin(), {"-c", script, program});
    return RunProgram("/bin/sh", args, options);
  }
  std::vector<std::string> Names() const { return dir.Names(); }
  // Runs `run` with the `faults` of a file system and the k-th call of `step` (LINK, RENAME or
  // CLOSE) failing; with `force`, over an old file {7, i} under the name of each output i, else
  // over none. Checks what it leaves: each old file and nothing else, and why, when it fails;
  // every output whole under its name when it does not (k is past the last such call). True
  // when it failed.
  bool FailsAt(const SeveralOutputs& run, std::vector<std::string> faults, bool force,
               const std::string& step, int k, const std::string& where);
  std::string program = ProgramPath("DTSCD", DTSCD_PATH);
  ScratchDir dir;
};

// The tests that need neither FIFOs nor signals run against a Windows build too.
class DtscdOutputAnywhere : public DtscdOutput {
 protected:
  void SetUp() override {}
};

std::string WhyNoShell() { return "a test through the shell, and the programs need " + Launcher(); }

// The environment that plants the faults `asked` ("WAVWRAP_FAULT_...=...") in the program, or
// why it cannot: the library is built for this machine, and preloaded by its loader only.
std::string WhyNoFaults() {
#ifdef FILE_SYSTEM_FAULTS_PATH
  if (!Launcher().empty()) return "faults preloaded into the program, which needs " + Launcher();
  return "";
#else
  return "no library of file system faults in this build";
#endif
}
std::vector<std::string> WithFaults(std::vector<std::string> asked) {
#ifdef FILE_SYSTEM_FAULTS_PATH
  asked.push_back(std::string("LD_PRELOAD=") + FILE_SYSTEM_FAULTS_PATH);
  // A program built with AddressSanitizer wants its runtime first of all libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");  // NOLINT(concurrency-mt-unsafe)
  asked.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                  ":verify_asan_link_order=0");
#endif
  return asked;
}
const std::string kNoTmpfile = "WAVWRAP_FAULT_NO_TMPFILE=1";
const std::string kNoHardLinks = "WAVWRAP_FAULT_NO_HARD_LINKS=1";

// Whether `name` in `dir` is a file that holds exactly `bytes`.
bool Holds(const ScratchDir& dir, const std::string& name, const Bytes& bytes) {
  return fs::is_regular_file(dir / name) && ReadFile(dir / name) == bytes;
}

// Three ways of writing: the three programmes of a file (a change of stream between each two),
// to out.01.dts, ...; a sheet of three tracks over two images (raw 16be frames; track 3 starts
// at sector 32, byte 75264, which is frame 42 of b.bin), each track to its own file; and the
// same tracks joined. Their inputs are written into `dir`.
std::vector<SeveralOutputs> WriteSeveralOutputs(const ScratchDir& dir) {
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  const Bytes p1 = MakeStream({}, 100, 11);
  const Bytes p2 = MakeStream(surround, 100, 12);
  const Bytes p3 = MakeStream({}, 100, 13);
  WriteFile(dir / "in.dts", Cat({p1, p2, p3}));
  const Bytes t1 = MakeStream({}, 60, 14);
  const Bytes t2 = MakeStream({}, 42, 15);
  const Bytes t3 = MakeStream({}, 60, 16);
  WriteFile(dir / "a.bin", t1);
  WriteFile(dir / "b.bin", Cat({t2, t3}));
  WriteFile(dir / "album.cue",
            Ascii("FILE \"a.bin\" BINARY\n"
                  "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                  "FILE \"b.bin\" BINARY\n"
                  "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:00:00\n"
                  "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:00:32\n"));
  return {
      {"programmes",
       {"extract", "-o", "out.dts", "in.dts"},
       {{"out.01.dts", p1}, {"out.02.dts", p2}, {"out.03.dts", p3}}},
      {"a sheet's tracks",
       {"extract", "album.cue"},
       {{"01 - One.dts", t1}, {"02 - Two.dts", t2}, {"03 - Three.dts", t3}}},
      {"a sheet joined", {"extract", "--join", "album.cue"}, {{"album.dts", Cat({t1, t2, t3})}}},
  };
}

bool DtscdOutput::FailsAt(const SeveralOutputs& run, std::vector<std::string> faults, bool force,
                          const std::string& step, int k, const std::string& where) {
  for (const std::string& name : Names()) {
    if (name.starts_with(".dtscd-")) fs::remove(dir / name);  // left by an earlier failure
  }
  for (std::size_t i = 0; i < run.outputs.size(); ++i) {
    fs::remove(dir / run.outputs[i].first);
    if (force) WriteFile(dir / run.outputs[i].first, {7, static_cast<std::uint8_t>(i)});
  }
  const std::vector<std::string> before = Names();
  std::vector<std::string> args = run.args;
  if (force) args.insert(args.begin() + 1, "-f");
  faults.push_back("WAVWRAP_FAULT_" + step + "=" + std::to_string(k));
  ProgramOptions options;
  options.workingDirectory = dir.path().string();
  options.environment = WithFaults(faults);
  const ProgramResult r = RunProgram(program, args, options);
  const std::string at = where + ", the failing " + step + " " + std::to_string(k);
  if (r.status == 0) {
    std::vector<std::string> after = before;
    for (const auto& [name, bytes] : run.outputs) {
      EXPECT_TRUE(Holds(dir, name, bytes)) << at << ": " << name;
      if (!force) after.push_back(name);
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Names(), after) << at;
    return false;
  }
  EXPECT_EQ(r.status, 1) << at;
  EXPECT_EQ(Names(), before) << at;
  for (std::size_t i = 0; force && i < run.outputs.size(); ++i) {
    EXPECT_TRUE(Holds(dir, run.outputs[i].first, {7, static_cast<std::uint8_t>(i)}))
        << at << ": " << run.outputs[i].first;
  }
  EXPECT_TRUE(r.errors.starts_with("dtscd: ") &&
              r.errors.ends_with(": Input/output error; nothing written\n") &&
              std::count(r.errors.begin(), r.errors.end(), '\n') == 1)
      << at << ": " << r.errors;
  return true;
}

TEST_F(DtscdOutput, StoppedAtAnyMomentItLeavesNothingBehind) {
  // 20 MiB of frames: the first MiB is read whole before anything is written, then the output
  // grows a MiB at a time.
  const Bytes stream = MakeStream({}, 12000, 3);
  struct Point {
    const char* what;
    std::size_t fed;
  };
  const std::vector<Point> points = {
      {"still reading the first MiB", 512 * 1024},
      {"writing", 5 << 20},
      {"the whole stream written, waiting for its end", stream.size()},
  };
  for (const Point& point : points) {
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
      // Alternately a new output, and one that -f is to replace.
      const bool force = signal != SIGTERM;
      for (const std::string& name : Names()) fs::remove(dir / name);
      WriteFile(dir / "keep.dts", {1});
      if (force) WriteFile(dir / "out.dts", {7});
      MakeFifo(dir / "live.dts");
      std::vector<std::string> args = {"extract", "-o", "out.dts", "live.dts"};
      if (force) args.insert(args.begin() + 1, "-f");
      const std::vector<std::string> before = Names();
      BackgroundProgram extract(program, args, dir.path().string());
      FifoWriter fifo;
      ASSERT_TRUE(fifo.Open(dir / "live.dts"));
      // Write() returns once the pipe took the bytes: dtscd has read all but a pipe's worth. The
      // FIFO stays open, so it waits for more when the signal comes.
      ASSERT_TRUE(fifo.Write(
          Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(point.fed))));
      extract.Kill(signal);
      extract.Wait();
      EXPECT_EQ(extract.Signal(), signal) << point.what;
      fifo.Close();
      EXPECT_EQ(Names(), before) << point.what << ", signal " << signal;
      if (force) {
        EXPECT_EQ(ReadFile(dir / "out.dts"), Bytes{7}) << point.what;
      }
    }
  }
}

TEST_F(DtscdOutput, ALimitOnTheFileSizeThatEndsItLeavesNothing) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  // 16 blocks of 512 bytes: SIGXFSZ ends the program at its first write of the output.
  WriteFile(dir / "a.dts", MakeStream({}, 1000, 9));
  const ProgramResult r = Shell(R"(ulimit -f 16; "$0" extract a.dts; echo $?)");
  EXPECT_EQ(r.output, std::to_string(128 + SIGXFSZ) + "\n") << r.errors;
  EXPECT_EQ(Names(), std::vector<std::string>{"a.dts"});
}

TEST_F(DtscdOutput, NamesLeftByACrashAndLongNamesDoNotStopIt) {
  const Bytes stream = MakeStream({}, 50, 4);
  WriteFile(dir / "a.dts", stream);
  std::vector<std::string> before = {"a.dts"};
  for (int i = 0; i < 100; ++i) {
    std::string name = ".dtscd-" + std::to_string(100000 + i);
    WriteFile(dir / name, {9});
    before.push_back(name);
  }
  // The longest name most file systems allow is 255 bytes.
  const std::string longName = std::string(246, 'x') + ".dts";
  ASSERT_EQ(longName.size(), 250U);
  for (const bool force : {false, true}) {
    std::vector<std::string> args = {"extract", "-o", longName, "a.dts"};
    if (force) args.insert(args.begin() + 1, "-f");
    const ProgramResult r = Dtscd(args);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(ReadFile(dir / longName) == stream);
    std::vector<std::string> expected = before;
    expected.push_back(longName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
  }
}

// A name longer than the system takes is said so in the system's words, not as something that
// stands there: the output of a file, the one of a sheet's tracks joined, and -o's directory.
TEST_F(DtscdOutput, ANameTooLongForTheSystemIsSaidSo) {
  WriteFile(dir / "a.dts", MakeStream({}, 50, 4));
  WriteFile(dir / "a.cue",
            Ascii("FILE \"a.dts\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
  const std::string tooLong = std::string(300, 'x') + ".dts";
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  };
  for (const Case& c : std::vector<Case>{
           {{"extract", "-o", tooLong, "a.dts"},
            "dtscd: " + tooLong + ": cannot be a file's name: File name too long; not written\n"},
           {{"extract", "--join", "-o", tooLong, "a.cue"},
            "dtscd: " + tooLong +
                ": cannot be a file's name: File name too long; nothing written\n"},
           {{"extract", "-o", tooLong, "a.cue"},
            "dtscd: " + tooLong +
                ": cannot be a directory's name: File name too long; nothing written\n"},
       }) {
    const ProgramResult r = Dtscd(c.args);
    EXPECT_EQ(r.status, 1) << c.errors;
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.cue", "a.dts"}));
  }
}

// A FIFO named as a sheet is read once, whatever comes through it: a sheet, read whole, or a
// stream, examined from its first byte (it was read as a sheet and then opened again, which
// lost its first MiB, or waited for a writer that had gone).
TEST_F(DtscdOutput, AFifoNamedAsASheetIsReadOnceAsASheetOrAsAStream) {
  const Bytes frames = MakeStream({}, 50, 5);
  WriteFile(dir / "a.bin", frames);
  const Bytes sheet = Ascii("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // More than the MiB a sheet may hold, and more than the first bytes that tell a sheet.
  const Bytes stream = MakeStream({}, 800, 6);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const Bytes& fed;
    std::string output;
    const Bytes& written;
  };
  for (const Case& c : std::vector<Case>{
           {"a sheet",
            {"extract", "-o", "out.dts", "--join", "live.cue"},
            sheet,
            "out.dts",
            frames},
           {"a stream", {"extract", "-o", "out.dts", "live.cue"}, stream, "out.dts", stream},
           {"a stream of .toc",
            {"extract", "-o", "out.dts", "live.toc"},
            stream,
            "out.dts",
            stream},
       }) {
    const std::string fifo = c.args.back();
    MakeFifo(dir / fifo);
    BackgroundProgram extract(program, c.args, dir.path().string());
    FifoWriter writer;
    ASSERT_TRUE(writer.Open(dir / fifo)) << c.what;
    ASSERT_TRUE(writer.Write(c.fed)) << c.what;
    writer.Close();
    EXPECT_EQ(extract.Wait(), 0) << c.what;
    EXPECT_TRUE(ReadFile(dir / c.output) == c.written) << c.what;
    fs::remove(dir / c.output);
    fs::remove(dir / fifo);
  }
}

// extract -j N holds each file's outputs open, each with its directory, until all of them are
// named: four files of 30 programmes at a time need more than the 128 open files this system is
// told to allow at first, and all are written all the same (the hard limit allows more).
TEST_F(DtscdOutput, ManyOutputsAtATimeFitTheOpenFilesTheSystemAllows) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 1024) GTEST_SKIP() << "this system allows fewer than 1024 open files";
  std::vector<Bytes> programmes;
  Bytes file;
  for (std::uint32_t k = 0; k < 30; ++k) {
    programmes.push_back(MakeStream({}, 2, 40 + k));
    file = Cat({file, programmes.back(), Bytes(70000, 0)});  // a pause
  }
  // File n's name, and that of its programme k (from 1) with k > 0.
  const auto name = [](int n, std::size_t k) {
    std::array<char, 32> text{};
    if (k == 0) std::snprintf(text.data(), text.size(), "a%d.dts", n);
    if (k > 0) std::snprintf(text.data(), text.size(), "a%d.dts.%02zu.dts", n, k);
    return std::string(text.data());
  };
  std::vector<std::string> args = {"extract", "-q", "-j", "4"};
  for (int n = 1; n <= 4; ++n) {
    WriteFile(dir / name(n, 0), file);
    args.push_back(name(n, 0));
  }
  const ProgramResult r = Shell(R"(ulimit -Sn 128 && exec "$0" "$@")", args);
  ASSERT_EQ(r.status, 0) << r.errors;
  for (int n = 1; n <= 4; ++n) {
    for (std::size_t k = 0; k < programmes.size(); ++k) {
      EXPECT_EQ(ReadFile(dir / name(n, k + 1)), programmes[k]) << name(n, k + 1);
    }
  }
}

// A file named as a sheet that fails to read is an error that says so: never a stream file in
// which no stream is found, as when a sheet that failed was opened again and read as a stream.
// The read fails at its first byte, inside the bytes that tell a sheet, and after them (the
// sheet being longer than those).
TEST_F(DtscdOutput, ASheetThatFailsToReadSaysSo) {
  if (const std::string why = WhyNoFaults(); !why.empty()) GTEST_SKIP() << why;
  std::string text = "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  while (text.size() < 300 * 1024) text += "REM COMMENT \"a long sheet\"\n";
  WriteFile(dir / "a.cue", Ascii(text));
  WriteFile(dir / "a.bin", MakeStream({}, 50, 5));
  for (const int after : {0, 20, 260 * 1024}) {
    ProgramOptions options;
    options.workingDirectory = dir.path().string();
    options.environment = WithFaults({"WAVWRAP_FAULT_READ_AFTER=" + std::to_string(after)});
    const ProgramResult check = RunProgram(program, {"check", "a.cue"}, options);
    EXPECT_EQ(check.status, 1) << after;
    EXPECT_EQ(check.errors, "dtscd: a.cue: reading it failed: Input/output error\n") << after;
    EXPECT_TRUE(check.output.starts_with("a.cue: cannot be read\n")) << check.output;
    const ProgramResult x = RunProgram(program, {"extract", "a.cue"}, options);
    EXPECT_EQ(x.status, 1) << after;
    EXPECT_EQ(x.errors, "dtscd: a.cue: reading it failed: Input/output error; nothing written\n")
        << after;
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "a.cue"})) << after;
  }
}

// Without files of no name (a FUSE mount, a FAT stick), each output is a hidden file under a name
// of its own until all are whole: a signal removes every one of them, not only the newest. The
// run is stopped while all three are open: its input is a FIFO, fed up to the third output and
// past it, and held open.
TEST_F(DtscdOutput, StoppedWithoutFilesOfNoNameItRemovesEveryHiddenFile) {
  if (const std::string why = WhyNoFaults(); !why.empty()) GTEST_SKIP() << why;
  // A stream of 1100 frames, three tracks by the sheet (at frames 0, 42 and 84), or three
  // programmes of a file.
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  const Bytes tracks = MakeStream({}, 1100, 21);
  const Bytes programmes =
      Cat({MakeStream({}, 100, 22), MakeStream(surround, 100, 23), MakeStream({}, 900, 24)});
  WriteFile(dir / "live.cue", Ascii("FILE \"live.bin\" BINARY\n"
                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 00:00:32\n"
                                    "  TRACK 03 AUDIO\n    INDEX 01 00:00:64\n"));
  struct Case {
    const char* what;
    std::string fifo;
    std::vector<std::string> args;
    const Bytes& bytes;
  };
  for (const Case& c : std::vector<Case>{
           {"a sheet's tracks", "live.bin", {"extract", "live.cue"}, tracks},
           {"programmes", "live.dts", {"extract", "live.dts"}, programmes},
       }) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      MakeFifo(dir / c.fifo);
      const std::vector<std::string> before = Names();
      BackgroundProgram extract(program, c.args, dir.path().string(), "/dev/null", "/dev/null",
                                WithFaults({kNoTmpfile}));
      FifoWriter fifo;
      ASSERT_TRUE(fifo.Open(dir / c.fifo)) << c.what;
      ASSERT_TRUE(fifo.Write(c.bytes)) << c.what;
      // The third hidden file appears once the scan has reached its first frame.
      std::size_t hidden = 0;
      for (int wait = 0; wait < 2000 && hidden < 3; ++wait) {
        const std::vector<std::string> names = Names();
        hidden = static_cast<std::size_t>(
            std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with(".dtscd-"); }));
        if (hidden < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_EQ(hidden, 3U) << c.what << ": " << testing::PrintToString(Names());
      extract.Kill(signal);
      extract.Wait();
      fifo.Close();
      EXPECT_EQ(extract.Signal(), signal) << c.what;
      EXPECT_EQ(Names(), before) << c.what << ", signal " << signal;
      fs::remove(dir / c.fifo);
    }
  }
}

// A failure at any step of naming several outputs, the k-th link, rename or close (k from 1 up
// to the first that finds no such call left), takes back every step before it: under -f every
// old file keeps its name and its bytes, without it no name is given; no hidden file is left, the
// status is 1 and the message says why. On file systems with files of no name, without them, and
// without hard links either (FAT), where -f moves each old file aside before its name is given.
TEST_F(DtscdOutput, AFailureAtAnyStepOfNamingLeavesEveryOldFileAndNothingElse) {
  if (const std::string why = WhyNoFaults(); !why.empty()) GTEST_SKIP() << why;
  struct FileSystem {
    const char* what;
    std::vector<std::string> faults;
    std::vector<std::string> steps;  // that can fail (where no link succeeds, none fails)
  };
  const std::vector<FileSystem> fileSystems = {
      {"files of no name", {}, {"LINK", "RENAME", "CLOSE"}},
      {"no files of no name", {kNoTmpfile}, {"LINK", "RENAME", "CLOSE"}},
      {"FAT", {kNoTmpfile, kNoHardLinks}, {"RENAME", "CLOSE"}}};
  for (const SeveralOutputs& run : WriteSeveralOutputs(dir)) {
    for (const FileSystem& system : fileSystems) {
      for (const bool force : {true, false}) {
        const std::string where = run.what + ", " + system.what + (force ? ", -f" : "");
        std::map<std::string, int> failed;  // the calls of each kind, by the runs they failed
        for (const std::string& step : system.steps) {
          int k = 1;
          while (k < 20 && FailsAt(run, system.faults, force, step, k, where)) ++k;
          failed[step] = k - 1;
          EXPECT_LT(k, 20) << where << ", the failing " << step << ": never succeeded";
        }
        // Each output is closed once, and named by a link or a rename; under -f each old file is
        // first kept aside by one of its own. So the table reached every step of every output.
        const int n = static_cast<int>(run.outputs.size());
        EXPECT_EQ(failed["CLOSE"], n) << where;
        EXPECT_GE(failed["LINK"] + failed["RENAME"], force ? 2 * n : n) << where;
      }
    }
  }
}

// A name that is taken, without -f, is refused with the status 1 and nothing is written, in each
// way of writing; with -f each output replaces the old file.
TEST_F(DtscdOutputAnywhere, ATakenNameIsRefusedWithoutForce) {
  for (const SeveralOutputs& run : WriteSeveralOutputs(dir)) {
    const std::string& taken = run.outputs.back().first;
    WriteFile(dir / taken, {7});
    const std::vector<std::string> before = Names();
    const ProgramResult r = Dtscd(run.args);
    EXPECT_EQ(r.status, 1) << run.what;
    EXPECT_EQ(r.errors, "dtscd: " + taken + ": exists; not replaced (-f replaces it)" +
                            (run.what == "programmes" ? "" : "; nothing written") + "\n")
        << run.what;
    EXPECT_EQ(Names(), before) << run.what;
    EXPECT_EQ(ReadFile(dir / taken), Bytes{7}) << run.what;
    std::vector<std::string> forced = run.args;
    forced.insert(forced.begin() + 1, "-f");
    EXPECT_EQ(Dtscd(forced).status, 0) << run.what;
    for (const auto& [name, bytes] : run.outputs) {
      EXPECT_TRUE(Holds(dir, name, bytes)) << run.what << ": " << name;
      fs::remove(dir / name);
    }
  }
}

// Standard output closed (>&-): nothing can be written there, which is a failure.
TEST_F(DtscdOutput, AClosedStandardOutputIsAFailure) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  WriteSeveralOutputs(dir);
  const std::vector<std::string> before = Names();
  for (const char* input : {"in.dts", "album.cue"}) {
    const ProgramResult r = Shell(R"(exec "$0" extract -o - "$1" >&-)", {input});
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_TRUE(
        r.errors.starts_with("dtscd: standard output: cannot write to it: Bad file descriptor"))
        << input << ": " << r.errors;
    EXPECT_EQ(Names(), before) << input;
  }
}

TEST_F(DtscdOutput, OfTwoRunsForOneNameExactlyOneWins) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  const Bytes a = MakeStream({}, 200, 5);
  const Bytes b = MakeStream({}, 200, 6);
  WriteFile(dir / "a.dts", a);
  WriteFile(dir / "b.dts", b);
  const std::string script = R"(rm -f out.dts
"$0" extract -o out.dts a.dts 2>a.err & first=$!
"$0" extract -o out.dts b.dts 2>b.err & second=$!
wait $first; a=$?
wait $second; echo "$a $?"
)";
  const std::string lost = "dtscd: out.dts: exists; not replaced (-f replaces it)\n";
  for (int i = 0; i < 50; ++i) {
    const ProgramResult r = Shell(script);
    ASSERT_TRUE(r.output == "0 1\n" || r.output == "1 0\n") << i << ": " << r.output;
    const bool aWon = r.output == "0 1\n";
    const Bytes errorsA = ReadFile(dir / "a.err");
    const Bytes errorsB = ReadFile(dir / "b.err");
    const std::string loser(reinterpret_cast<const char*>((aWon ? errorsB : errorsA).data()),
                            (aWon ? errorsB : errorsA).size());
    EXPECT_EQ(loser, lost) << i;
    EXPECT_TRUE(ReadFile(dir / "out.dts") == (aWon ? a : b)) << i;
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "a.err", "b.dts", "b.err", "out.dts"}));
  }
}

TEST_F(DtscdOutput, EachDiagnosticGivesTheSystemsReason) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  WriteFile(dir / "a.dts", MakeStream({}, 50, 7));
  WriteFile(dir / "secret.dts", MakeStream({}, 50, 7));
  fs::create_directory(dir / "locked");
  fs::create_directory(dir / "folder.dts");
  // Root may open and create anything: it runs the program as nobody.
  chmod((dir / "secret.dts").c_str(), 0);
  chmod((dir / "locked").c_str(), 0555);
  chmod(dir.path().c_str(), 0755);
  const std::string asUser =
      geteuid() == 0 ? R"(exec setpriv --reuid=65534 --regid=65534 --clear-groups "$0" "$@")"
                     : R"(exec "$0" "$@")";
  const ProgramResult probe = Shell(asUser, {"check", "a.dts"});
  if (probe.status > 1 || !probe.errors.empty()) {
    GTEST_SKIP() << "the program cannot run as an ordinary user here: " << probe.errors;
  }
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  };
  for (const Case& c : std::vector<Case>{
           {{"extract", "missing.dts"},
            "dtscd: missing.dts: cannot open it: No such file or directory; nothing written\n"},
           {{"extract", "secret.dts"},
            "dtscd: secret.dts: cannot open it: Permission denied; nothing written\n"},
           {{"check", "secret.dts"}, "dtscd: secret.dts: cannot open it: Permission denied\n"},
           {{"extract", "folder.dts"},
            "dtscd: folder.dts: reading it failed: Is a directory; nothing written\n"},
           {{"extract", "-o", "locked/x.dts", "a.dts"},
            "dtscd: locked/x.dts: cannot create a file beside it to write into: Permission "
            "denied\n"},
       }) {
    const ProgramResult r = Shell(asUser, c.args);
    EXPECT_EQ(r.status, 1) << c.errors;
    EXPECT_EQ(r.errors.substr(0, c.errors.size()), c.errors);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "folder.dts", "locked", "secret.dts"}));
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// CI runs as root, and there the mount must work rather than let the test skip.
bool MustMount() {
  const char* ci = std::getenv("CI");  // NOLINT(concurrency-mt-unsafe)
  return ci != nullptr && std::string(ci) == "true" && geteuid() == 0;
}

TEST_F(DtscdOutput, AFullDiskAndAReadOnlyOneSayWhy) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  WriteFile(dir / "big.dts", MakeStream({}, 600, 8));  // about 1 MiB
  fs::create_directory(dir / "disk");
  // A tmpfs of its own at disk/, in a private mount namespace (unshare -m, or -rm as an ordinary
  // user where the system allows it), so that nothing else on the machine sees it; the listing
  // of disk/ afterwards is the standard output. The marker tells a refused mount from the rest.
  const std::string script =
      std::string(geteuid() == 0 ? "exec unshare -m" : "exec unshare -rm") + R"( sh -c '
mount -t tmpfs -o "$1" dtscd-test disk || exit 125
: >mounted
"$0" extract -o disk/out.dts big.dts
status=$?
ls -A disk
exit $status' "$0" "$@")";
  struct Case {
    const char* options;
    std::string errors;
  };
  for (const Case& c : std::vector<Case>{
           {"size=300k",
            "dtscd: disk/out.dts: cannot write it: No space left on device; nothing written\n"},
           {"ro",
            "dtscd: disk/out.dts: cannot create a file beside it to write into: Read-only file "
            "system\n"},
       }) {
    fs::remove(dir / "mounted");
    const ProgramResult r = Shell(script, {c.options});
    if (!fs::exists(dir / "mounted")) {
      ASSERT_FALSE(MustMount()) << "CI runs as root, yet no tmpfs could be mounted: " << r.errors;
      GTEST_SKIP() << "this machine does not let the test mount a tmpfs of its own: " << r.errors;
    }
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.output, "") << c.options;  // nothing left on the disk
  }
}

}  // namespace

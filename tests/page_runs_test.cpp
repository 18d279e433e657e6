// The page's runs from memory (web/page_runs), against what dtscd prints and writes of the same
// bytes in a folder: check's report, JSON and messages, extract's messages, JSON and every file
// it writes by name and bytes, over a cue sheet with its images, a loose stream, a file without a
// stream, a refused sheet, and an output whose name a picked file has; and a run that is
// cancelled. The page itself, in a browser, is tests/web/page_test.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dts_frames.h"
#include "extraction.h"
#include "page_runs.h"
#include "run_program.h"
#include "test_files.h"

namespace {

// Picked files held in memory, read in pieces as the worker hands them out; cancelled once
// `cancelAfter` reads were made (never, by default).
class MemoryFiles final : public PickedFiles {
 public:
  explicit MemoryFiles(const std::map<std::string, Bytes>& files) {
    for (const auto& [path, bytes] : files) {
      paths_.push_back(path);
      bytes_.push_back(bytes);
    }
  }
  std::size_t Count() const override { return paths_.size(); }
  const std::string& Path(std::size_t file) const override { return paths_[file]; }
  std::int64_t ReadAt(std::size_t file, std::uint64_t offset, std::uint8_t* destination,
                      std::size_t count, int& /*error*/) override {
    ++reads_;
    if (Cancelled()) return -1;
    const Bytes& b = bytes_[file];
    // Never more than 100 000 bytes at a time, as a slice's end may fall anywhere.
    const std::size_t n =
        offset >= b.size()
            ? 0
            : std::min({count, static_cast<std::size_t>(b.size() - offset), std::size_t{100000}});
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(offset), n, destination);
    return static_cast<std::int64_t>(n);
  }
  bool Cancelled() const override { return reads_ > cancelAfter; }

  std::size_t cancelAfter = SIZE_MAX;

 private:
  std::vector<std::string> paths_;
  std::vector<Bytes> bytes_;
  std::size_t reads_ = 0;
};

struct Printed final : RunPrinter {
  void Text(std::string_view t) override { text += t; }
  void Json(std::string_view t) override { json += t; }
  void Message(std::string_view line) override { messages += line; }
  std::string text, json, messages;
};

// Outputs in memory; those offered, by name.
struct MemorySink final : OutputSink {
  int Open(int& /*error*/) override {
    open.emplace_back();
    return static_cast<int>(open.size() - 1);
  }
  int Append(int id, std::span<const std::uint8_t> bytes) override {
    open[static_cast<std::size_t>(id)].insert(open[static_cast<std::size_t>(id)].end(),
                                              bytes.begin(), bytes.end());
    return 0;
  }
  void Publish(int id, const std::string& name) override {
    EXPECT_FALSE(offered.contains(name)) << name;
    offered[name] = open[static_cast<std::size_t>(id)];
  }
  void Discard(int id) override { open[static_cast<std::size_t>(id)].clear(); }
  std::vector<Bytes> open;
  std::map<std::string, Bytes> offered;
};

// The files of the album of disc_from_memory_test, and more: a sheet over two images, a loose
// stream, a WAVE file without a stream, a refused sheet, a picked file whose name the loose
// stream's output would take, and a file of more programmes than a disc has tracks.
std::map<std::string, Bytes> Inputs() {
  const Bytes one = MakeStream({}, 260, 1);
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  const Bytes two = MakeStream(surround, 300, 2);
  const Bytes pause(2 * 44100 * 4, 0);
  const Bytes offset(588 * 4 * 2 + 40, 0);
  // One programme more than the outputs an input may give (a disc's tracks and the hidden one),
  // each a change of stream: refused, unless joined.
  Bytes changes;
  for (std::uint32_t i = 0; i < kMaxOutputs + 1; ++i) {
    const Bytes frames = MakeStream(i % 2 == 0 ? FrameFields{} : surround, 3, i);
    changes.insert(changes.end(), frames.begin(), frames.end());
  }
  return {
      {"disc/album.cue", Ascii("FILE \"a.wav\" WAVE\r\n"
                               "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
                               "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 00 00:06:00\r\n"
                               "    INDEX 01 00:08:00\r\n"
                               "FILE \"b.bin\" BINARY\r\n"
                               "  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n")},
      {"disc/a.wav", CdWaveFile(Cat({offset, InForm(Cat({one, pause, two}), TestForm::k14le)}))},
      {"disc/b.bin", InForm(MakeStream({}, 400, 3), TestForm::k14le)},
      {"loose.dts", Cat({Bytes{0x55}, InForm(MakeStream({}, 50, 4), TestForm::k16le)})},
      {"loose.dts.dts", MakeStream({}, 20, 5)},
      {"music.wav", CdWaveFile(Bytes(44100, 0x35))},
      {"many.dts", changes},
      {"bad.cue", Ascii("FILE \"gone.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n")},
  };
}

// What dtscd, run in a folder holding `files`, prints of `arguments` (and the files it wrote).
struct Native {
  ProgramResult result;
  std::map<std::string, Bytes> written;
};
Native RunDtscd(const std::map<std::string, Bytes>& files,
                const std::vector<std::string>& arguments) {
  ScratchDir dir;
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories((dir.path() / name).parent_path());
    WriteFile(dir / name, bytes);
  }
  ProgramOptions here;
  here.workingDirectory = dir.path().string();
  Native native{RunProgram(ProgramPath("DTSCD", DTSCD_PATH), arguments, here), {}};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
    if (entry.is_regular_file() && !files.contains(name)) {
      native.written[name] = ReadFile(entry.path().string());
    }
  }
  return native;
}

// The paths dtscd is given for the run: by name, a read sheet's images left out.
const std::vector<std::string> kNamed = {"bad.cue",       "disc/album.cue", "loose.dts",
                                         "loose.dts.dts", "many.dts",       "music.wav"};

TEST(PageRuns, CheckPrintsWhatDtscdCheckPrints) {
  const std::map<std::string, Bytes> inputs = Inputs();
  MemoryFiles files(inputs);
  const std::vector<std::size_t> order = RunOrder(files);
  std::vector<std::string> named;
  named.reserve(order.size());
  for (const std::size_t file : order) named.push_back(files.Path(file));
  EXPECT_EQ(named, kNamed);
  Printed page;
  const int status = CheckPicked(files, order, page);

  std::vector<std::string> arguments = {"check"};
  arguments.insert(arguments.end(), kNamed.begin(), kNamed.end());
  EXPECT_EQ(CommandLine(files, "check", order),
            "dtscd check bad.cue disc/album.cue loose.dts loose.dts.dts many.dts music.wav");
  const Native text = RunDtscd(inputs, arguments);
  arguments.insert(arguments.begin() + 1, "--json");
  const Native json = RunDtscd(inputs, arguments);
  EXPECT_EQ(page.text, text.result.output);
  EXPECT_EQ(page.json, json.result.output);
  EXPECT_EQ(page.messages, text.result.errors);
  EXPECT_EQ(status, text.result.status);
  // Not a trivial agreement: a refused sheet, an album line.
  EXPECT_NE(page.messages.find("dtscd: bad.cue: "), std::string::npos) << page.messages;
  EXPECT_NE(page.text.find("total: "), std::string::npos) << page.text;
}

TEST(PageRuns, ExtractOffersWhatDtscdExtractWrites) {
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "--join" : "programmes apart");
    const std::map<std::string, Bytes> inputs = Inputs();
    MemoryFiles files(inputs);
    Printed page;
    MemorySink sink;
    const int status = ExtractPicked(files, RunOrder(files), join, sink, page);

    std::vector<std::string> arguments = {"extract"};
    if (join) arguments.emplace_back("--join");
    arguments.insert(arguments.end(), kNamed.begin(), kNamed.end());
    const Native native = RunDtscd(inputs, arguments);
    EXPECT_EQ(page.messages, native.result.errors);
    EXPECT_EQ(status, native.result.status);
    EXPECT_TRUE(page.text.empty());
    // And the document of extract --json, made beside it.
    std::vector<std::string> withJson = arguments;
    withJson.insert(withJson.begin() + 1, "--json");
    EXPECT_EQ(page.json, RunDtscd(inputs, withJson).result.output);
    // Each output by name and bytes, all of them and nothing else.
    EXPECT_EQ(sink.offered.size(), native.written.size());
    for (const auto& [name, bytes] : native.written) {
      EXPECT_TRUE(sink.offered.contains(name) && sink.offered.at(name) == bytes) << name;
    }
    EXPECT_EQ(page.messages.find("dtscd: many.dts: holds more than ") == std::string::npos, join)
        << page.messages;
    // The loose stream's output is refused: a picked file has its name.
    EXPECT_NE(page.messages.find("dtscd: loose.dts.dts: exists; not replaced"), std::string::npos)
        << page.messages;
  }
}

// The page and dtscd, run on `inputs` by name: check's text, JSON, messages and status, and
// extract's (with `join` or not) messages, JSON, status and every file.
void ExpectThePageDoesWhatDtscdDoes(const std::map<std::string, Bytes>& inputs) {
  MemoryFiles files(inputs);
  const std::vector<std::size_t> order = RunOrder(files);
  std::vector<std::string> named;
  named.reserve(order.size());
  for (const std::size_t file : order) named.push_back(files.Path(file));
  const auto withVerb = [&named](std::vector<std::string> verb) {
    verb.insert(verb.end(), named.begin(), named.end());
    return verb;
  };
  Printed checked;
  const int checkStatus = CheckPicked(files, order, checked);
  const Native text = RunDtscd(inputs, withVerb({"check"}));
  EXPECT_EQ(checked.text, text.result.output);
  EXPECT_EQ(checked.json, RunDtscd(inputs, withVerb({"check", "--json"})).result.output);
  EXPECT_EQ(checked.messages, text.result.errors);
  EXPECT_EQ(checkStatus, text.result.status);
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "--join" : "apart");
    MemoryFiles again(inputs);
    Printed extracted;
    MemorySink sink;
    const int status = ExtractPicked(again, order, join, sink, extracted);
    std::vector<std::string> verb = {"extract"};
    if (join) verb.emplace_back("--join");
    const Native native = RunDtscd(inputs, withVerb(verb));
    EXPECT_EQ(extracted.messages, native.result.errors);
    EXPECT_EQ(status, native.result.status);
    verb.emplace_back("--json");
    EXPECT_EQ(extracted.json, RunDtscd(inputs, withVerb(verb)).result.output);
    EXPECT_EQ(sink.offered, native.written);
  }
}

// Where a run's parts for sheets and for files without a stream are easily got wrong: a hidden
// track before track 1 (none of the disc's tracks, and written as "00 - TITLE.dts"), an image
// without a stream beside one with (no problem then), an image in a format dtscd does not read
// (nothing written), and a rip cut short before its first sample (said so).
TEST(PageRuns, SheetsAndFilesAsDtscdHasThem) {
  const Bytes one = MakeStream({}, 260, 1);
  const Bytes two = MakeStream({}, 400, 2);
  const Bytes pause(2 * 44100 * 4, 0);
  // The second stream starts past the first and its pause, at 00:08:00.
  Bytes image = Cat({InForm(one, TestForm::k14le), pause});
  image.resize(8 * 75 * 2352, 0);
  image = Cat({image, InForm(two, TestForm::k14le)});
  Bytes cut = CdWaveFile(Bytes(2352 * 10, 0));
  cut.resize(44);
  const std::vector<std::pair<std::string, std::map<std::string, Bytes>>> cases = {
      {"a hidden track",
       {{"hidden.cue", Ascii("TITLE \"Before\"\nFILE \"h.wav\" WAVE\n  TRACK 01 AUDIO\n"
                             "    TITLE \"Main\"\n    INDEX 00 00:00:00\n    INDEX 01 00:08:00\n")},
        {"h.wav", CdWaveFile(image)}}},
      {"an image without a stream",
       {{"mixed.cue", Ascii("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "FILE \"quiet.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n")},
        {"a.wav", CdWaveFile(InForm(one, TestForm::k14le))},
        {"quiet.wav", CdWaveFile(Bytes(2352 * 75, 0))}}},
      {"an image dtscd does not read",
       {{"foreign.cue", Ascii("FILE \"t.tta\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")},
        {"t.tta", Cat({Ascii("TTA1"), Bytes(4096, 0)})}}},
      {"a rip cut short before its samples", {{"cut.wav", cut}}},
  };
  for (const auto& [name, inputs] : cases) {
    SCOPED_TRACE(name);
    ExpectThePageDoesWhatDtscdDoes(inputs);
  }
}

TEST(PageRuns, ACancelledRunStopsAndOffersNothing) {
  for (const std::size_t reads : {0, 1, 3, 10}) {
    const std::map<std::string, Bytes> inputs = Inputs();
    MemoryFiles files(inputs);
    files.cancelAfter = reads;
    Printed checked;
    EXPECT_EQ(CheckPicked(files, RunOrder(files), checked), -1) << reads;
    MemoryFiles again(inputs);
    again.cancelAfter = reads;
    Printed extracted;
    MemorySink sink;
    EXPECT_EQ(ExtractPicked(again, RunOrder(again), false, sink, extracted), -1) << reads;
    EXPECT_TRUE(sink.offered.empty()) << reads;
  }
}

}  // namespace

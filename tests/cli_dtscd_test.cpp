// dtscd as a user runs it: reports, problem codes, the JSON document, exit statuses, and the
// bytes that extract writes, all against files and frames built here from their fields. (Past
// 400 lines: the program's whole command line in one place, its fixtures shared; what needs
// FIFOs, signals and mounts is in cli_dtscd_output_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "dts_frames.h"
#include "run_program.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// A JSON document, parsed strictly enough to catch one that is not JSON, and kept flat: every
// scalar under its path ("[0].file", "[0].problems[1]", "[0].wave_format.channels"), and the
// length of every array. Strings come back as bytes: an escape \u0080..\u00FF stands for one
// byte of a name that is not UTF-8.
struct JsonDocument {
  using Scalar = std::variant<std::nullptr_t, bool, double, std::string>;
  std::map<std::string, Scalar> values;
  std::map<std::string, std::size_t> lengths;
};

// A place in a document, to be read as the value it should hold there.
class Json {
 public:
  Json(std::shared_ptr<const JsonDocument> doc, std::string path)
      : doc_(std::move(doc)), path_(std::move(path)) {}
  Json operator[](const std::string& key) const { return {doc_, path_ + "." + key}; }
  Json operator[](std::size_t i) const { return {doc_, path_ + "[" + std::to_string(i) + "]"}; }
  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(Get()); }
  double Number() const { return std::get<double>(Get()); }
  const std::string& String() const { return std::get<std::string>(Get()); }
  bool Bool() const { return std::get<bool>(Get()); }
  std::size_t Length() const {
    const auto it = doc_->lengths.find(path_);
    if (it == doc_->lengths.end()) throw std::runtime_error("no array at " + path_);
    return it->second;
  }

 private:
  const JsonDocument::Scalar& Get() const {
    const auto it = doc_->values.find(path_);
    if (it == doc_->values.end()) throw std::runtime_error("no value at " + path_);
    return it->second;
  }
  std::shared_ptr<const JsonDocument> doc_;
  std::string path_;
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : text_(text) {}
  JsonDocument Document() {
    Value("");
    Space();
    if (at_ != text_.size()) Fail("text after the document");
    return std::move(doc_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }
  void Space() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }
  bool Take(std::string_view literal) {
    if (text_.compare(at_, literal.size(), literal) != 0) return false;
    at_ += literal.size();
    return true;
  }
  void Set(const std::string& path, JsonDocument::Scalar value) {
    if (!doc_.values.emplace(path, std::move(value)).second) Fail("a key twice: " + path);
  }
  // Nesting is what JSON is made of; the documents here are two levels deep.
  void Value(const std::string& path) {  // NOLINT(misc-no-recursion)
    Space();
    if (at_ >= text_.size()) Fail("end of text");
    const char c = text_[at_];
    if (Take("null")) return Set(path, nullptr);
    if (Take("true")) return Set(path, true);
    if (Take("false")) return Set(path, false);
    if (c == '"') return Set(path, String());
    if (Take("[")) return Array(path);
    if (Take("{")) return Object(path);
    const std::size_t start = at_;
    Take("-");
    while (at_ < text_.size() &&
           std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos)
      ++at_;
    if (at_ == start) Fail("no value");
    Set(path, std::strtod(text_.substr(start, at_ - start).c_str(), nullptr));
  }
  void Array(const std::string& path) {  // NOLINT(misc-no-recursion)
    std::size_t count = 0;
    Space();
    if (!Take("]")) {
      do {
        Value(path + "[" + std::to_string(count++) + "]");
        Space();
      } while (Take(","));
      if (!Take("]")) Fail("no ]");
    }
    doc_.lengths[path] = count;
  }
  void Object(const std::string& path) {  // NOLINT(misc-no-recursion)
    Space();
    if (Take("}")) return;
    do {
      Space();
      const std::string key = String();
      Space();
      if (!Take(":")) Fail("no :");
      Value(path + "." + key);
      Space();
    } while (Take(","));
    if (!Take("}")) Fail("no }");
  }
  std::string String() {
    if (!Take("\"")) Fail("no string");
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) Fail("unterminated string");
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return out;
      if (c < 0x20) Fail("raw control character");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char e = text_.at(at_++);
      const std::string_view simple = R"("\/bfnrt)";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const auto k = simple.find(e); k != std::string_view::npos) {
        out += meant[k];
      } else if (e == 'u') {
        const auto code = std::stoul(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        if (code > 0xFF) Fail("an escape beyond a byte, not expected here");
        out += static_cast<char>(code);
      } else {
        Fail("bad escape");
      }
    }
  }
  const std::string& text_;
  std::size_t at_ = 0;
  JsonDocument doc_;
};

// The document's top level.
Json ParseJson(const std::string& text) {
  return {std::make_shared<const JsonDocument>(JsonParser(text).Document()), ""};
}

// The array of files of check's document (or of extract's), an object at its top level.
Json Files(const std::string& text) { return ParseJson(text)["files"]; }

// True when every byte sequence of `text` is valid UTF-8, as a JSON document must be (the
// program's own encoder is not trusted to say so).
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(static_cast<unsigned char>(text[i]));
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The strings of an array.
std::vector<std::string> Strings(const Json& array) {
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < array.Length(); ++i) strings.push_back(array[i].String());
  return strings;
}

std::vector<std::string> Codes(const Json& file) { return Strings(file["problems"]); }

// 400 frames of 512 samples: 4.64 s, just over the shortest track a CD may hold.
constexpr int kFrames = 400;
constexpr std::size_t kFrameBytes = 1792;

Bytes Frames(const FrameFields& fields = {}, int count = kFrames, std::uint32_t seed = 1) {
  return MakeStream(fields, count, seed);
}

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// A DTS-HD stream: the core frames of Frames(fields, count, seed), each followed by an extension
// substream of `substream`. Its core frames alone, what ffmpeg's dca_core filter gives of it, are
// those of Frames(fields, count, seed).
Bytes HdFrames(const SubstreamFields& substream = {}, const FrameFields& fields = {},
               int count = kFrames, std::uint32_t seed = 1) {
  Bytes stream;
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<std::uint32_t>(i);
    const Bytes core = MakeFrame(fields, seed + n);
    const Bytes extension = MakeSubstream(substream, 1000 + seed + n);
    stream.insert(stream.end(), core.begin(), core.end());
    stream.insert(stream.end(), extension.begin(), extension.end());
  }
  return stream;
}

// The substreams of HdFrames() without their cores (DTS Express).
Bytes SubstreamsAlone(int count = kFrames) {
  Bytes stream;
  for (int i = 0; i < count; ++i) {
    const Bytes extension = MakeSubstream({}, 1001 + static_cast<std::uint32_t>(i));
    stream.insert(stream.end(), extension.begin(), extension.end());
  }
  return stream;
}

// The 16 bytes of a fmt chunk.
Bytes FormatRecord(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                   std::uint16_t bits) {
  const std::uint32_t align = channels * bits / 8;
  return Cat({Le16(tag), Le16(channels), Le32(rate), Le32(rate * align),
              Le16(static_cast<std::uint16_t>(align)), Le16(bits)});
}

// A RIFF file of the form WAVE holding `chunks`, in their order.
Bytes RiffWave(const Bytes& chunks) {
  return Cat(
      {Ascii("RIFF"), Le32(static_cast<std::uint32_t>(4 + chunks.size())), Ascii("WAVE"), chunks});
}

// A WAVE file with its own format record and data.
Bytes WaveFile(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
               const Bytes& data) {
  return RiffWave(
      Cat({Chunk("fmt ", FormatRecord(tag, channels, rate, bits)), Chunk("data", data)}));
}

// Tests that need the machine's own shell around the program cannot run it through a launcher,
// which would start the shell as one of its own programs.
std::string WhyNoShell() { return "a test through the shell, and the programs need " + Launcher(); }

// The CD-audio WAVE file of test_files.h: 44 bytes before the data.
constexpr std::uint64_t kCdDataOffset = 44;

class DtscdCli : public testing::Test {
 protected:
  ProgramResult Dtscd(const std::vector<std::string>& args, ProgramOptions options = {}) {
    if (options.workingDirectory.empty()) options.workingDirectory = dir.path().string();
    return RunProgram(program, args, options);
  }
  // check --json of one file, parsed.
  Json CheckJson(const std::string& name, int* status = nullptr) {
    const ProgramResult r = Dtscd({"check", "--json", name});
    if (status != nullptr) *status = r.status;
    EXPECT_TRUE(IsUtf8(r.output));
    const Json doc = Files(r.output);
    EXPECT_EQ(doc.Length(), 1U);
    return doc[0];
  }
  // The names in the scratch directory, sorted.
  std::vector<std::string> Names() const { return dir.Names(); }
  std::string program = ProgramPath("DTSCD", DTSCD_PATH);
  ScratchDir dir;
};

TEST_F(DtscdCli, EveryProblemCode) {
  const Bytes stream = Frames();
  const Bytes in14le = InForm(stream, TestForm::k14le);
  FrameFields at48k;
  at48k.sfreq = 13;
  FrameFields wide;
  wide.fsize = 2047;  // 2048 bytes: 1411.2 kbit/s
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  Bytes broken = stream;
  broken[100 * kFrameBytes] ^= 0xFF;  // the sync of frame 100
  const Bytes hd = HdFrames();
  Bytes hdHit = hd;
  hdHit[2 * (kFrameBytes + 1000) + kFrameBytes + 7] ^= 0x10;  // the size of substream 2
  // Substreams of an odd size put every other core frame a byte into a word in 16le, the one
  // after 399 frames too: its first bytes after the last whole frame may be a frame cut short.
  const Bytes hdOdd = HdFrames({.bytes = 1001}, {}, kFrames - 1);
  const Bytes hdCut = Cat({hdOdd, Bytes(stream.begin(), stream.begin() + 9)});
  // The problems, the notes (of a rip, which keep it off no CD) and the exit status: 0 for none,
  // 3 for frames that do not come out whole alone, 1 for anything else.
  struct Case {
    std::string name;
    Bytes bytes;
    std::vector<std::string> problems;
    std::vector<std::string> notes = {};
    int status = 1;
  };
  const std::vector<std::string> offGrid = {"offset", "off_grid"};
  const std::vector<Case> cases = {
      {"ready.dts", stream, {}, {}, 0},
      {"ready.wav", CdWaveFile(in14le), {}, {}, 0},
      {"noise.dts", RandomBytes(100000, 5), {"no_stream"}},
      {"silence.wav", CdWaveFile(Zeros(100000)), {"no_stream"}},
      {"music48k.wav",
       WaveFile(1, 2, 48000, 16, RandomBytes(100000, 6)),
       {"no_stream", "wave_format"}},
      {"refused.wav", Cat({Ascii("RIFF"), Le32(4), Ascii("WAVE")}), {"unreadable"}},
      {"48k.dts", Frames(at48k), {"sample_rate"}},
      {"1411.dts", Frames(wide), {"cd_rate"}},
      {"16le.dts", InForm(stream, TestForm::k16le), {"stream_form"}},
      {"14be.dts", InForm(stream, TestForm::k14be), {"stream_form"}},
      {"14le.dts", in14le, {"stream_form"}},
      {"tagged.dts", Cat({RandomBytes(3, 8), stream}), {"leading_bytes"}},
      {"tagged14.dts", Cat({Zeros(7), in14le}), {"stream_form", "leading_bytes"}},
      {"16le.wav", CdWaveFile(InForm(stream, TestForm::k16le)), {"wave_carriage"}},
      {"14be.wav", CdWaveFile(InForm(stream, TestForm::k14be)), {"wave_carriage"}},
      {"16be.wav", CdWaveFile(stream), {"wave_carriage"}},
      {"mono.wav", WaveFile(1, 1, 44100, 16, in14le), {"wave_format"}},
      {"float.wav", WaveFile(3, 2, 44100, 32, in14le), {"wave_format"}},
      // A rip off its first sample plays as it is, and extract gives its stream: a note.
      {"2samples.wav", CdWaveFile(Cat({Zeros(8), in14le})), {}, {"offset"}, 0},
      {"1sample.wav", CdWaveFile(Cat({Zeros(4), in14le})), {}, offGrid, 0},
      {"halfsample.wav", CdWaveFile(Cat({Zeros(2), in14le})), {}, offGrid, 0},
      {"oddbyte.wav", CdWaveFile(Cat({Zeros(9), in14le, Zeros(1)})), {}, offGrid, 0},
      {"251samples.wav", CdWaveFile(Cat({RandomBytes(1004, 7), in14le})), {}, offGrid, 0},
      {"broken.dts", broken, {"broken_frames"}, {}, 3},
      {"short.dts", Frames({}, 300), {"short"}},
      // A change of stream is a new programme: two of 2.3 s each.
      {"mixed.dts", Cat({Frames({}, 200), Frames(surround, 200, 9)}), {"short"}},
      {"cut.dts", Bytes(stream.begin(), stream.end() - 1000), {"truncated"}, {}, 3},
      {"cut.wav",
       [&] {
         Bytes b = CdWaveFile(in14le);
         b.resize(b.size() - 4000);
         return b;
       }(),
       {"truncated"},
       {},
       3},
      // Lost frames beside a problem of another kind: 1.
      {"short-cut.dts",
       Bytes(stream.begin(), stream.begin() + 300 * 1792 - 9),
       {"short", "truncated"}},
      {"all.dts", InForm(Frames(wide, 100), TestForm::k16le), {"cd_rate", "stream_form", "short"}},
      // DTS-HD: a core fit for a CD with its extension substreams, in a stream file and in its
      // WAVE file; a core unfit for what it is; a substream's size hit; the substreams alone.
      {"hd.dts", hd, {"extension"}},
      {"hd.wav", CdWaveFile(InForm(hd, TestForm::k14le)), {"extension"}},
      {"hd16le.dts", InForm(hd, TestForm::k16le), {"extension", "stream_form"}},
      {"hd48k.dts", HdFrames({}, at48k), {"sample_rate"}},
      {"hd1411.dts", HdFrames({}, wide), {"cd_rate"}},
      {"hdhit.dts", hdHit, {"extension", "broken_frames"}},
      {"hdcut.dts", InForm(hdCut, TestForm::k16le), {"extension", "stream_form", "truncated"}},
      {"express.dts", SubstreamsAlone(), {"no_stream"}},
      {"express.wav", CdWaveFile(InForm(SubstreamsAlone(), TestForm::k14le)), {"no_stream"}},
  };
  for (const Case& c : cases) {
    WriteFile(dir / c.name, c.bytes);
    int status = -1;
    const Json file = CheckJson(c.name, &status);
    EXPECT_EQ(Codes(file), c.problems) << c.name;
    EXPECT_EQ(Strings(file["notes"]), c.notes) << c.name;
    EXPECT_EQ(file["cd_ready"].Bool(), c.problems.empty()) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(Dtscd({"check", c.name}).status, c.status) << c.name;
  }
  // A file that is not there at all.
  int status = -1;
  const Json missing = CheckJson("missing.dts", &status);
  EXPECT_EQ(Codes(missing), std::vector<std::string>{"unreadable"});
  EXPECT_EQ(status, 1);
  for (const char* key : {"kind", "form", "sample_rate", "channels", "frames", "seconds",
                          "first_frame_offset", "samples_per_frame", "frame_bytes"}) {
    EXPECT_TRUE(missing[key].IsNull()) << key;
  }
}

TEST_F(DtscdCli, TheJsonDocumentHoldsTheStreamsFigures) {
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  const Bytes data = Cat({Zeros(8 * 4), InForm(Frames(surround), TestForm::k14le), Zeros(1000)});
  WriteFile(dir / "rip.wav", CdWaveFile(data));
  const Json f = CheckJson("rip.wav");
  EXPECT_EQ(f["file"].String(), "rip.wav");
  EXPECT_EQ(f["kind"].String(), "wave");
  EXPECT_EQ(f["form"].String(), "14le");
  EXPECT_EQ(f["sample_rate"].Number(), 44100);
  EXPECT_EQ(f["channels"].Number(), 6);
  EXPECT_EQ(f["lfe"].Bool(), true);
  EXPECT_EQ(f["samples_per_frame"].Number(), 512);
  EXPECT_EQ(f["frame_bytes"].Number(), 1792);
  EXPECT_EQ(f["frames"].Number(), kFrames);
  EXPECT_DOUBLE_EQ(f["seconds"].Number(), kFrames * 512 / 44100.0);
  EXPECT_DOUBLE_EQ(f["kbps"].Number(), 1234.8);
  EXPECT_EQ(f["first_frame_offset"].Number(), kCdDataOffset + 32);
  EXPECT_EQ(f["first_frame_sample"].Number(), 8);
  EXPECT_EQ(f["bytes_before"].Number(), 32);
  EXPECT_EQ(f["bytes_after"].Number(), 1000);
  EXPECT_EQ(f["broken_stretches"].Number(), 0);
  EXPECT_TRUE(f["first_broken_offset"].IsNull());
  EXPECT_TRUE(f["first_broken_offset_seconds"].IsNull());
  EXPECT_EQ(f["wave_format"]["channels"].Number(), 2);
  EXPECT_EQ(f["wave_format"]["sample_rate"].Number(), 44100);
  EXPECT_TRUE(Codes(f).empty());
  EXPECT_EQ(Strings(f["notes"]), std::vector<std::string>{"offset"});

  // A stream file: its offsets are the file's own; a broken stretch is found where it is.
  Bytes broken = Cat({RandomBytes(100, 3), Frames()});
  broken[100 + 200 * kFrameBytes + 1] ^= 0x10;
  WriteFile(dir / "b.dts", broken);
  const Json b = CheckJson("b.dts");
  EXPECT_EQ(b["kind"].String(), "stream");
  EXPECT_EQ(b["form"].String(), "16be");
  EXPECT_EQ(b["first_frame_offset"].Number(), 100);
  EXPECT_EQ(b["first_frame_sample"].IsNull(), true);
  // Frame 199 goes with frame 200: nothing shows that it ends where it says.
  EXPECT_EQ(b["frames"].Number(), kFrames - 2);
  EXPECT_EQ(b["broken_stretches"].Number(), 1);
  EXPECT_EQ(b["first_broken_offset"].Number(), 100 + 199 * kFrameBytes);
  EXPECT_DOUBLE_EQ(b["first_broken_offset_seconds"].Number(), 199 * 512 / 44100.0);
  EXPECT_EQ(Codes(b), (std::vector<std::string>{"leading_bytes", "broken_frames"}));
  EXPECT_EQ(f["lost_samples"].Number(), 0);  // silence before the stream loses nothing

  // A user-defined channel arrangement says no number of channels.
  FrameFields own;
  own.amode = 16;
  WriteFile(dir / "own.dts", Frames(own));
  const Json o = CheckJson("own.dts");
  EXPECT_EQ(o["frames"].Number(), kFrames);
  EXPECT_TRUE(o["channels"].IsNull());

  // A rip that lost the start of the stream: the last 1000 bytes of a frame before the first
  // whole one. That frame's 512 samples are gone.
  const Bytes carried = InForm(Frames(), TestForm::k14le);
  WriteFile(dir / "lost.wav",
            CdWaveFile(Cat({Bytes(carried.end() - 1000, carried.end()), carried})));
  const Json lost = CheckJson("lost.wav");
  EXPECT_EQ(lost["lost_samples"].Number(), 512);
  const ProgramResult text = Dtscd({"check", "lost.wav"});
  EXPECT_NE(
      text.output.find("  before it             1000 bytes (the end of a frame cut short: the "
                       "rip lost the stream's start, at least 512 samples, 0:00.012)\n"),
      std::string::npos)
      << text.output;
}

// A stream wrapped after a tag of any length starts and ends at any bit of the 14-bit words: the
// bytes before it run up to the word holding its first bit, those after it from the word after
// the one holding its last bit to the data's end, whole words both, and no byte is missing.
TEST_F(DtscdCli, AStreamWrappedAfterATagIsCountedToItsLastWord) {
  const Bytes stream = Frames({}, 20);
  for (std::size_t tag = 0; tag <= 13; ++tag) {
    const Bytes data =
        InForm(Cat({RandomBytes(tag, 30 + static_cast<std::uint32_t>(tag)), stream, Zeros(1000)}),
               TestForm::k14le);
    const std::string name = "tag" + std::to_string(tag) + ".wav";
    WriteFile(dir / name, CdWaveFile(data));
    const Json f = CheckJson(name);
    // The words holding the frames' first and last bits.
    const std::size_t first = 8 * tag / 14;
    const std::size_t last = (8 * (tag + stream.size()) - 1) / 14;
    EXPECT_EQ(f["frames"].Number(), 20) << name;
    EXPECT_EQ(f["bytes_before"].Number(), 2 * first) << name;
    EXPECT_EQ(f["bytes_after"].Number(), data.size() - 2 * (last + 1)) << name;
    EXPECT_EQ(f["missing_bytes"].Number(), 0) << name;
  }
}

// The search off the grid reads the first 4 MiB of the data, as dtscd(1) says: a stream is found
// there when its first frame and the next one's sync lie in them (here with 64 bytes to spare),
// and not when its first frame ends past them (here by 64 bytes).
TEST_F(DtscdCli, TheSearchOffTheGridReachesTheFirst4MiB) {
  constexpr std::size_t kReach = 4 * 1024 * 1024;
  // After 3 bytes of tag the first frame starts in word 1 and ends in word 1025, 2052 bytes in.
  const Bytes carried = InForm(Cat({RandomBytes(3, 2), Frames({}, 20)}), TestForm::k14le);
  struct Case {
    std::string name;
    std::size_t before;  // bytes of music before the carriage
    bool found;
  };
  // The frame that ends just inside is found in the piece of the file's reading that reaches 4
  // MiB (blocks of 256 KiB after a 44-byte header): its stream is followed to its end, past
  // where the search would have given up.
  for (const Case& c : std::vector<Case>{{"inside.wav", kReach - 64 - 2052, true},
                                         {"edge.wav", 4192200, true},
                                         {"outside.wav", kReach + 64 - 2052, false}}) {
    WriteFile(dir / c.name, CdWaveFile(Cat({RandomBytes(c.before, 1), carried})));
    const Json f = CheckJson(c.name);
    if (!c.found) {
      EXPECT_EQ(Codes(f), std::vector<std::string>{"no_stream"}) << c.name;
      continue;
    }
    ASSERT_FALSE(f["form"].IsNull()) << c.name << ": no stream found";
    EXPECT_EQ(f["form"].String(), "14le");
    EXPECT_EQ(f["first_frame_offset"].Number(), kCdDataOffset + c.before + 2);
    EXPECT_EQ(f["bytes_before"].Number(), c.before + 2);
    EXPECT_EQ(f["frames"].Number(), 20) << c.name;
    EXPECT_EQ(f["missing_bytes"].Number(), 0) << c.name;
  }
}

// A data chunk that declares more than the file holds: the bytes missing, counted from those
// read, down to a chunk that holds none at all.
TEST_F(DtscdCli, AWaveFileCutShortSaysHowManyBytesItLacks) {
  const Bytes whole = CdWaveFile(InForm(Frames(), TestForm::k14le));
  struct Case {
    std::string name;
    std::size_t cut;
    std::vector<std::string> problems;
  };
  for (const Case& c : std::vector<Case>{
           {"whole.wav", 0, {}},
           {"byte.wav", 1, {"truncated"}},
           {"cut.wav", 4000, {"truncated"}},
           // Cut before its first sample: nothing in it to look for a stream in.
           {"header.wav", static_cast<std::size_t>(whole.size() - kCdDataOffset), {"truncated"}},
       }) {
    WriteFile(dir / c.name, Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut)));
    const Json f = CheckJson(c.name);
    EXPECT_EQ(f["missing_bytes"].Number(), c.cut) << c.name;
    EXPECT_EQ(f["data_size_declared"].Number(), whole.size() - kCdDataOffset) << c.name;
    EXPECT_EQ(Codes(f), c.problems) << c.name;
  }
}

TEST_F(DtscdCli, NamesOfAnyBytesStayValidJson) {
  std::vector<std::string> names = {"Ελληνικά 日本語.dts"};
  if (!IsWindowsProgram(program)) {
    // Windows allows none of these in a name.
    names.insert(names.end(),
                 {"quote\"back\\slash.dts", "tab\tnew\nline\x01\x1f.dts",
                  "latin1 caf\xe9 \xff\xfe.dts", "cut \xe2\x82.dts", "surrogate \xed\xa0\x80.dts"});
  }
  std::vector<std::string> args = {"check", "--json"};
  for (const std::string& name : names) {
    WriteFile(dir / name, Frames());
    args.push_back(name);
  }
  const ProgramResult r = Dtscd(args);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(IsUtf8(r.output));
  const Json doc = Files(r.output);
  ASSERT_EQ(doc.Length(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(doc[i]["file"].String(), names[i]);
    EXPECT_EQ(doc[i]["cd_ready"].Bool(), true);
  }
}

TEST_F(DtscdCli, TheReportSaysWhatAndWhere) {
  const Bytes data = Cat({Zeros(251 * 4), InForm(Frames(), TestForm::k14le)});
  WriteFile(dir / "rip.wav", CdWaveFile(data));
  const ProgramResult r = Dtscd({"check", "rip.wav"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // Its stream comes out whole and it plays burned as it is: no problem, and a note for whoever
  // would take it out with wavunwrap.
  const char* const offsetAdvice =
      "  note, offset: the first frame is 251 samples in (byte 1004 of the data: a drive's read "
      "offset, or silence before the stream): wavunwrap's output would not decode; extract "
      "instead: 'dtscd extract rip.wav' gives the stream exactly.\n";
  const char* const verdict =
      "  verdict: CD-ready: it plays from a CD as it is, and 'dtscd extract' gives back its "
      "stream (not wavunwrap: see the note).\n";
  // One stream need not be a gapless disc: nothing says so.
  const char* const gapless =
      "  programmes            1 (tracks that run on without a pause make one: a cue sheet gives "
      "their starts)\n";
  for (const std::string line :
       {"rip.wav: WAVE file, DTS carried 14le\n",
        "  WAVE format           PCM, 2 channels, 44100 Hz, 16 bits\n",
        "  sample rate           44100 Hz\n", "  channels              2\n",
        "  samples per frame     512\n", "  frame size            1792 bytes\n",
        "  rate                  1234.8 kbit/s\n", "  frames                400\n",
        "  playing time          0:04.644 (4.644 s)\n",
        "  first frame           at byte 1048 (sample 251 of the data, 0:00.006)\n",
        "  before it             1004 bytes\n", "  broken stretches      none\n", gapless, verdict,
        "  plays from a CD as it is: yes\n",
        "  the stream in it: whole: 'dtscd extract rip.wav' gives it exactly\n", offsetAdvice}) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin\n" << r.output;
  }
  // off_grid, of the same cause, is in that sentence (and in the JSON document's codes).
  EXPECT_EQ(r.output.find("  - off_grid: "), std::string::npos) << r.output;

  WriteFile(dir / "ready.dts", Frames());
  const ProgramResult ready = Dtscd({"check", "ready.dts"});
  EXPECT_EQ(ready.status, 0);
  EXPECT_NE(ready.output.find("\n  verdict: CD-ready"), std::string::npos) << ready.output;
  EXPECT_EQ(ready.output.find("total:"), std::string::npos);
  // A stream file is no rip of a disc: no word of its tracks.
  EXPECT_EQ(ready.output.find("  programmes "), std::string::npos) << ready.output;
}

TEST_F(DtscdCli, SeveralFilesEndWithTheirPlayingTimeTogether) {
  WriteFile(dir / "1.dts", Frames({}, kFrames, 1));
  WriteFile(dir / "2.dts", Frames({}, 2 * kFrames, 2));
  WriteFile(dir / "3.dts", InForm(Frames(), TestForm::k14be));  // not CD-ready: not counted
  const ProgramResult r = Dtscd({"check", "1.dts", "2.dts", "3.dts"});
  EXPECT_EQ(r.status, 1);
  // 400 and 800 frames of 512 samples: 204800 and 409600 samples, 349 and 697 sectors of 588
  // (rounded up), with 150 sectors of pause before each: 1346 sectors, 17.947 s; 333000 and
  // 360000 sectors on a disc.
  const std::string last =
      "\ntotal: 2 of 3 files CD-ready: 2 tracks take 0:17.947 with a 2 s pause before each; "
      "73:42.053 left on a 74-minute disc, 79:42.053 left on an 80-minute disc\n";
  ASSERT_GE(r.output.size(), last.size());
  EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last) << r.output;
  // One report after the other, in order, a blank line between them.
  EXPECT_TRUE(r.output.starts_with("1.dts: stream file")) << r.output;
  EXPECT_LT(r.output.find("\n\n2.dts: "), r.output.find("\n\n3.dts: "));

  // An unreadable file among them: a diagnostic, its report, and status 1.
  const ProgramResult m = Dtscd({"check", "1.dts", "nope.dts"});
  EXPECT_EQ(m.status, 1);
  EXPECT_NE(m.errors.find("dtscd: nope.dts: "), std::string::npos) << m.errors;
  EXPECT_NE(m.output.find("  - unreadable: "), std::string::npos) << m.output;
  EXPECT_NE(m.output.find("total: 1 of 2 files CD-ready: 1 track takes 0:06.653"),
            std::string::npos)
      << m.output;

  // Without pauses: 1046 sectors.
  const ProgramResult p = Dtscd({"check", "--pause", "0", "1.dts", "2.dts"});
  EXPECT_EQ(p.status, 0);
  EXPECT_NE(p.output.find("\ntotal: 2 of 2 files CD-ready: 2 tracks take 0:13.947 with no pause "
                          "between them; 73:46.053 left on a 74-minute disc"),
            std::string::npos)
      << p.output;
  EXPECT_EQ(Dtscd({"check", "--pause", "-1", "1.dts"}).status, 2);
  EXPECT_EQ(Dtscd({"check", "--pause", "two", "1.dts"}).status, 2);
}

// Several files at a time: the same reports, messages and status as one at a time, in the order
// of the files, though the large first file is done last; the JSON document the same too.
TEST_F(DtscdCli, FilesCheckedSeveralAtATimeReportInTheirOrder) {
  std::vector<std::string> args = {"check"};
  WriteFile(dir / "big.wav", CdWaveFile(InForm(Frames({}, 20 * kFrames, 9), TestForm::k14le)));
  args.emplace_back("big.wav");
  for (int i = 0; i < 10; ++i) {
    const std::string name = std::to_string(i) + ".dts";
    WriteFile(dir / name, i % 3 == 0 ? InForm(Frames({}, kFrames, i), TestForm::k14be)
                                     : Frames({}, kFrames + i, static_cast<std::uint32_t>(i)));
    args.emplace_back(name);
    if (i == 4) args.emplace_back("missing.dts");
  }
  WriteFile(dir / "a.bin", InForm(Frames({}, 2 * kFrames, 3), TestForm::k14le));
  WriteFile(dir / "a.cue", Ascii("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n"));
  args.emplace_back("a.cue");
  const ProgramResult one = Dtscd(args);
  EXPECT_EQ(one.status, 1);
  for (const char* jobs : {"-j4", "--jobs=0", "-j1"}) {
    std::vector<std::string> withJobs = args;
    withJobs.insert(withJobs.begin() + 1, jobs);
    const ProgramResult r = Dtscd(withJobs);
    EXPECT_EQ(r.status, one.status) << jobs;
    EXPECT_EQ(r.output, one.output) << jobs;
    EXPECT_EQ(r.errors, one.errors) << jobs;
    withJobs.insert(withJobs.begin() + 1, "--json");
    std::vector<std::string> json = args;
    json.insert(json.begin() + 1, "--json");
    EXPECT_EQ(Dtscd(withJobs).output, Dtscd(json).output) << jobs;
  }
  EXPECT_EQ(Dtscd({"check", "-j", "many", "0.dts"}).status, 2);
  EXPECT_EQ(Dtscd({"check", "-j", "1025", "0.dts"}).status, 2);
  // The most it takes, as its usage says.
  EXPECT_EQ(Dtscd({"check", "-j", "1024", "0.dts"}).status, Dtscd({"check", "0.dts"}).status);
}

// Several files extracted at a time: the same files with the same bytes, the same messages in
// the order of the files, and the same status as one at a time, though the large first file is
// done last; a file whose output name is taken still writes nothing.
TEST_F(DtscdCli, FilesExtractedSeveralAtATimeSayWhatTheyDidInTheirOrder) {
  const Bytes big = Frames({}, 20 * kFrames, 9);
  const Bytes two = Cat({Frames({}, kFrames, 1), Zeros(4 * kFrameBytes), Frames({}, kFrames, 2)});
  const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"big.wav", CdWaveFile(InForm(big, TestForm::k14le))},
      {"two.dts", two},
      {"noise.dts", RandomBytes(50000, 4)},
      {"taken.dts", Frames({}, kFrames, 5)},
      {"a.bin", InForm(Frames({}, 2 * kFrames, 3), TestForm::k14le)},
      {"a.cue", Ascii("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                      "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n")},
      {"14be.dts", InForm(Frames({}, kFrames, 6), TestForm::k14be)},
  };
  const std::vector<std::string> files = {"big.wav",   "two.dts", "missing.dts", "noise.dts",
                                          "taken.dts", "a.cue",   "14be.dts"};
  // Runs extract in a directory of its own holding the inputs; what it printed, its status, and
  // every file it left with its bytes.
  struct Outcome {
    ProgramResult result;
    std::map<std::string, Bytes> left;
  };
  const auto run = [&](const std::vector<std::string>& options) {
    ScratchDir here;
    for (const auto& [name, bytes] : inputs) WriteFile(here / name, bytes);
    WriteFile(here / "taken.dts.dts", Ascii("an old file"));
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    ProgramOptions where;
    where.workingDirectory = here.path().string();
    Outcome outcome{RunProgram(program, args, where), {}};
    for (const std::string& name : here.Names()) outcome.left[name] = ReadFile(here / name);
    return outcome;
  };
  const Outcome one = run({});
  EXPECT_EQ(one.result.status, 1) << one.result.errors;
  EXPECT_TRUE(one.left.at("big.wav.dts") == big);
  EXPECT_TRUE(one.left.at("taken.dts.dts") == Ascii("an old file"));
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"-j4"}, {"--jobs=0"}, {"--json", "-j", "3"}}) {
    const Outcome several = run(jobs);
    EXPECT_EQ(several.result.status, one.result.status) << jobs[0];
    EXPECT_EQ(several.result.errors, one.result.errors) << jobs[0];
    EXPECT_TRUE(several.left == one.left) << jobs[0];
    if (jobs[0] == "--json") {
      EXPECT_EQ(several.result.output, run({"--json"}).result.output);
    }
  }
  EXPECT_EQ(Dtscd({"extract", "-j", "x", "two.dts"}).status, 2);
}

// A disc image read through its cue sheet: what each track holds, said of it alone, down to a
// track of one frame and a track after the stream that holds bytes but no DTS.
TEST_F(DtscdCli, ASheetsTracksSayWhatEachHolds) {
  constexpr std::size_t kSector = 2352;
  const auto padded = [](Bytes carried, std::size_t sectors) {
    carried.resize(sectors * kSector, 0);
    return carried;
  };
  const Bytes one = MakeFrame({}, 20);
  // 10 frames, 1 frame, 10 frames, each padded to whole sectors (fewer zeros than a frame); then
  // 30 sectors of zeros, a pause longer than any padding, and 5 sectors of other bytes.
  const Bytes image = Cat({padded(InForm(Frames({}, 10, 1), TestForm::k14le), 9),
                           padded(InForm(one, TestForm::k14le), 1),
                           padded(InForm(Frames({}, 10, 2), TestForm::k14le), 9),
                           Zeros(30 * kSector), RandomBytes(5 * kSector, 3)});
  WriteFile(dir / "album.bin", image);
  WriteFile(dir / "album.cue", Ascii("FILE \"album.bin\" BINARY\n"
                                     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:09\n"
                                     "  TRACK 03 AUDIO\n    INDEX 01 00:00:10\n"
                                     "  TRACK 04 AUDIO\n    INDEX 01 00:00:19\n"
                                     "  TRACK 05 AUDIO\n    INDEX 01 00:00:49\n"));
  const std::string stream10 = "0:00.116), 44100 Hz, channels 2, 1792 bytes a frame; short\n";
  struct Track {
    double frames;
    std::vector<std::string> notes;  // the codes of the JSON document
    std::string line;                // how the report's line of it ends
  };
  const std::vector<Track> tracks = {
      {10, {}, ": 10 frames (" + stream10},
      {1, {}, ": 1 frame (0:00.012), 44100 Hz, channels 2, 1792 bytes a frame; short\n"},
      {10, {}, ": 10 frames (" + stream10},
      {0, {"silence"}, "; only silence: a pause taken for a track; no stream, no file\n"},
      {0, {"no_stream"}, "; no DTS stream: plain audio, or other data; no file\n"},
  };
  const ProgramResult text = Dtscd({"check", "album.cue"});
  const Json f = CheckJson("album.cue");
  ASSERT_EQ(f["programmes"].Length(), tracks.size());
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    const Json p = f["programmes"][i];
    EXPECT_EQ(p["frames"].Number(), t.frames) << i + 1;
    EXPECT_EQ(Strings(p["notes"]), t.notes) << i + 1;
    const std::string start = "\n    " + std::to_string(i + 1) + " ";
    const std::size_t at = text.output.find(start);
    ASSERT_NE(at, std::string::npos) << text.output;
    const std::string line = text.output.substr(at + 1, text.output.find('\n', at + 1) - at);
    EXPECT_TRUE(line.ends_with(t.line)) << line;
  }
  // Each track with a stream gets its file, the one of a single frame too.
  const ProgramResult x = Dtscd({"extract", "album.cue"});
  EXPECT_EQ(x.status, 0) << x.errors;
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"01.dts", "02.dts", "03.dts", "album.bin", "album.cue"}));
  EXPECT_TRUE(ReadFile(dir / "01.dts") == Frames({}, 10, 1));
  EXPECT_TRUE(ReadFile(dir / "02.dts") == one);
  EXPECT_TRUE(ReadFile(dir / "03.dts") == Frames({}, 10, 2));
}

// A file named as a sheet that starts as one is a sheet: where it cannot be used, both verbs
// say why and write nothing, never reading it as a stream file that holds no stream. A stream
// misnamed .cue is still a stream.
TEST_F(DtscdCli, ASheetThatCannotBeUsedIsRefusedSayingWhy) {
  WriteFile(dir / "a.bin", Frames({}, 10, 1));
  const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  struct Case {
    std::string name;
    Bytes bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"zero.cue", Ascii("FILE \"a.bin\" BINARY\n" + track + std::string(4, '\0')),
       "line 4: a byte 0, which no sheet's text holds"},
      {"long.cue", Ascii("FILE \"a.bin\" BINARY\n" + track + std::string(1 << 20, '\n')),
       "it holds more than 1 MiB, which no sheet does"},
      {"empty.cue", Ascii("FILE \"\" BINARY\n" + track),
       "line 1: FILE \"\" names no file: the image's name belongs between the quotes"},
      {"gone.toc", Ascii("CD_DA\nTRACK AUDIO\nFILE \"gone.bin\" 0\n"),
       "line 3: FILE \"gone.bin\" not found: no gone.bin, nor the same name with .flac or .wav; "
       "nothing read"},
  };
  for (const Case& c : cases) WriteFile(dir / c.name, c.bytes);
  const std::vector<std::string> before = Names();
  for (const Case& c : cases) {
    const ProgramResult check = Dtscd({"check", c.name});
    EXPECT_EQ(check.status, 1) << c.name;
    EXPECT_EQ(check.errors, "dtscd: " + c.name + ": " + c.error + "\n");
    EXPECT_TRUE(check.output.starts_with(c.name + ": cue sheet refused\n")) << check.output;
    const ProgramResult x = Dtscd({"extract", c.name});
    EXPECT_EQ(x.status, 1) << c.name;
    const std::string nothing = c.error.ends_with("nothing read") ? "" : "; nothing written";
    EXPECT_EQ(x.errors, "dtscd: " + c.name + ": " + c.error + nothing + "\n");
    EXPECT_EQ(Names(), before) << c.name;
  }
  WriteFile(dir / "stream.cue", Frames({}, 10, 1));
  const ProgramResult x = Dtscd({"extract", "-o", "out.dts", "stream.cue"});
  EXPECT_EQ(x.status, 0) << x.errors;
  EXPECT_TRUE(ReadFile(dir / "out.dts") == Frames({}, 10, 1));
}

// On POSIX only / separates folders, a \ being one byte of a name: 'AC\DC.cue' is a sheet in the
// current directory, whose image is looked for there (never in AC/), and -o 'out\' a directory
// of that name. On Windows both separate. A name the sheet gives, written on Windows, is read
// with / for \ everywhere.
TEST_F(DtscdCli, ABackslashSeparatesFoldersOnlyOnWindows) {
  const bool windows = IsWindowsProgram(program);
  const Bytes right = Frames({}, 10, 1);
  const Bytes wrong = Frames({}, 12, 2);
  const Bytes named = Frames({}, 14, 3);
  const std::string here = windows ? "AC/" : "";  // where AC\DC.cue's image stands
  fs::create_directories(dir / "AC/CD1");
  fs::create_directory(dir / (windows ? "out" : "out\\"));
  WriteFile(dir / (windows ? "AC/DC.cue" : "AC\\DC.cue"),
            Ascii("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                  "FILE \"CD1\\b.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
  WriteFile(dir / (here + "a.bin"), right);
  WriteFile(dir / (windows ? "a.bin" : "AC/a.bin"), wrong);
  fs::create_directories(dir / (here + "CD1"));
  WriteFile(dir / (here + "CD1/b.bin"), named);
  const ProgramResult check = Dtscd({"check", "--json", "AC\\DC.cue"});
  const Json doc = Files(check.output);
  ASSERT_EQ(doc.Length(), 2U) << check.errors;
  EXPECT_EQ(doc[0]["frames"].Number(), 10) << doc[0]["file"].String();
  EXPECT_EQ(doc[1]["frames"].Number(), 14) << doc[1]["file"].String();
  const ProgramResult x = Dtscd({"extract", "-o", "out\\", "AC\\DC.cue"});
  EXPECT_EQ(x.status, 0) << x.errors;
  const std::string out = dir / (windows ? "out/" : "out\\/");
  EXPECT_TRUE(ReadFile(out + "01.dts") == right);
  EXPECT_TRUE(ReadFile(out + "02.dts") == named);
  EXPECT_FALSE(fs::exists(dir / "out\\01.dts"));
}

// On Windows a sheet in a code page finds its image under its UTF-8 name (the sheet read as
// Windows-1252, as older EAC wrote it in the West) or, failing that, under the name its own bytes
// spell in the ANSI code page: a Russian Windows' sheet names the bytes CA E8 ED EE ".wav",
// which Windows-1252 reads as "Êèíî.wav" and code page 1251 as the file's own name, "Кино.wav".
// Either way the report and the JSON name the image as Windows spells it, in UTF-8. Wine takes its
// ANSI code page from the locale; .ci/windows.sh compiles ru_RU.UTF-8 for it into the folder
// WAVWRAP_TEST_LOCPATH names, where Unix names stay UTF-8.
TEST_F(DtscdCli, ASheetInACodePageFindsItsImageOnWindows) {
  if (!IsWindowsProgram(program)) {
    GTEST_SKIP() << "the ANSI code page is Windows' own; elsewhere a name is its bytes";
  }
  const char* locales = std::getenv("WAVWRAP_TEST_LOCPATH");  // NOLINT(concurrency-mt-unsafe)
  const Bytes stream = Frames();
  struct Case {
    std::vector<std::string> environment;
    std::string sheet;  // its bytes, the FILE and TITLE lines
    std::string image;  // the name on the disk, in UTF-8
    std::string track;  // the name extract gives the track
  };
  std::vector<Case> cases = {
      {{},
       "FILE \"Caf\xE9.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Caf\xE9 \x96 1\"\n",
       "Caf\xC3\xA9.wav",
       "01 - Caf\xC3\xA9 \xE2\x80\x93 1.dts"},
  };
  if (locales != nullptr && *locales != '\0') {
    cases.push_back({{"LOCPATH=" + std::string(locales), "LC_ALL=ru_RU.UTF-8"},
                     "FILE \"\xCA\xE8\xED\xEE.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Kino\"\n",
                     "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE.wav",
                     "01 - Kino.dts"});
  }
  for (const Case& c : cases) {
    ScratchDir here;
    WriteFile(here / c.image, CdWaveFile(InForm(stream, TestForm::k14le)));
    WriteFile(here / "album.cue", Ascii(c.sheet + "    INDEX 01 00:00:00\n"));
    ProgramOptions options;
    options.workingDirectory = here.path().string();
    options.environment = c.environment;
    const ProgramResult checked = Dtscd({"check", "--json", "album.cue"}, options);
    EXPECT_EQ(checked.status, 0) << c.image << ": " << checked.errors;
    ASSERT_TRUE(IsUtf8(checked.output)) << checked.output;
    const Json doc = Files(checked.output);
    ASSERT_EQ(doc.Length(), 1U) << checked.output;
    EXPECT_EQ(doc[0]["file"].String(), c.image);
    const ProgramResult extracted = Dtscd({"extract", "album.cue"}, options);
    EXPECT_EQ(extracted.status, 0) << c.image << ": " << extracted.errors;
    EXPECT_TRUE(IsUtf8(extracted.errors)) << extracted.errors;
    EXPECT_TRUE(ReadFile(here / c.track) == stream) << c.track;
  }
  if (locales == nullptr || *locales == '\0') {
    GTEST_SKIP() << "WAVWRAP_TEST_LOCPATH names no folder of locales with ru_RU.UTF-8, for an "
                    "ANSI code page other than Windows-1252 (.ci/windows.sh makes one)";
  }
}

// One reader serves every file of a check: what one WAVE file told it (its format, that the fmt
// chunk came first, that none came at all) is never taken for the next one's.
TEST_F(DtscdCli, EachWaveFileOfACheckIsReadAfresh) {
  const Bytes carried = InForm(Frames(), TestForm::k14le);
  WriteFile(dir / "a.wav", CdWaveFile(carried));
  WriteFile(dir / "b.wav",
            RiffWave(Cat({Chunk("data", carried), Chunk("fmt ", FormatRecord(1, 1, 48000, 16))})));
  WriteFile(dir / "c.wav", RiffWave(Chunk("data", carried)));
  const ProgramResult r = Dtscd({"check", "--json", "a.wav", "b.wav", "c.wav", "a.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "dtscd: c.wav: its data chunk comes first, and no fmt chunk follows it\n");
  const Json doc = Files(r.output);
  ASSERT_EQ(doc.Length(), 4U);
  struct Expected {
    std::string file;
    double channels, rate;
    bool formatAfterData;
    std::vector<std::string> problems;
  };
  const Expected a = {"a.wav", 2, 44100, false, {}};
  const Expected b = {"b.wav", 1, 48000, true, {"wave_format"}};
  for (std::size_t i : {0U, 1U, 3U}) {
    const Expected& e = i == 1 ? b : a;
    const Json f = doc[i];
    EXPECT_EQ(f["file"].String(), e.file);
    EXPECT_EQ(f["wave_format"]["channels"].Number(), e.channels) << e.file;
    EXPECT_EQ(f["wave_format"]["sample_rate"].Number(), e.rate) << e.file;
    EXPECT_EQ(f["fmt_after_data"].Bool(), e.formatAfterData) << e.file;
    EXPECT_EQ(f["frames"].Number(), kFrames) << e.file;
    EXPECT_EQ(Codes(f), e.problems) << e.file;
  }
  EXPECT_EQ(doc[2]["file"].String(), "c.wav");
  EXPECT_EQ(Codes(doc[2]), std::vector<std::string>{"unreadable"});
}

TEST_F(DtscdCli, UsageHelpAndVersion) {
  const std::string hint = "Try 'dtscd --help'.\n";
  WriteFile(dir / "a.dts", Frames());
  struct Case {
    std::vector<std::string> args;
    std::string errorStart;  // of a usage error, "" when none
  };
  for (const Case& c : std::vector<Case>{
           {{}, "dtscd: no verb given\n"},
           {{"frob"}, "dtscd: unknown verb 'frob'\n"},
           {{"--frob"}, "dtscd: unknown option '--frob'\n"},
           {{"check"}, "dtscd: check: no FILE given\n"},
           {{"check", "--frob", "a.dts"}, "dtscd: check: unknown option '--frob'\n"},
           {{"check", "-o", "x", "a.dts"}, "dtscd: check: unknown option '-o'\n"},
           {{"check", "--json=yes", "a.dts"}, "dtscd: check: option '--json' takes no value\n"},
           {{"extract", "--force=1", "a.dts"}, "dtscd: extract: option '--force' takes no value\n"},
           {{"extract", "--core=yes", "a.dts"}, "dtscd: extract: option '--core' takes no value\n"},
           {{"extract", "-f1", "a.dts"}, "dtscd: extract: unknown option '-f1'\n"},
           // The rest of a cluster after an option that takes a value is its value.
           {{"check", "-jq", "a.dts"},
            "dtscd: check: -j takes a number of files at a time, 0 (one for each core) to 1024, "
            "not 'q'\n"},
           {{"extract", "-fx", "a.dts"}, "dtscd: extract: unknown option '-fx'\n"},
           {{"extract", "--json", "-o", "-", "a.dts"},
            "dtscd: extract: --json and -o - both write to standard output\n"},
           {{"extract", "a.dts", "-o"}, "dtscd: extract: option '-o' needs a value\n"},
           {{"extract", "-o", "x", "a.dts", "a.dts"}, "dtscd: extract: -o takes one FILE only\n"},
           {{"extract", "-o", "x", "-o", "y", "a.dts"}, "dtscd: extract: -o given twice\n"},
           {{"extract", "--output=x", "-oy", "a.dts"}, "dtscd: extract: -o given twice\n"},
           {{"extract"}, "dtscd: extract: no FILE given\n"},
           {{"help", "frob"}, "dtscd: unknown verb 'frob'\n"},
           {{"help", "check", "extract"}, "dtscd: help takes one verb at most\n"},
       }) {
    const ProgramResult r = Dtscd(c.args);
    EXPECT_EQ(r.status, 2) << c.errorStart;
    EXPECT_EQ(r.errors, c.errorStart + hint);
    EXPECT_EQ(r.output, "");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"a.dts"});  // nothing written

  for (const char* asked : {"--version", "-V"}) {
    const ProgramResult version = Dtscd({asked});
    EXPECT_EQ(version.status, 0) << asked;
    EXPECT_EQ(version.output, "dtscd 1.0.0\n") << asked;
  }
  const ProgramResult help = Dtscd({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: dtscd VERB")) << help.output;
  for (const char* verb : {"\n  check ", "\n  extract ", "\n  help "}) {
    EXPECT_NE(help.output.find(verb), std::string::npos) << verb;
  }
  // Each verb with all of its options, as its own usage line has them.
  for (const char* line :
       {"\n  check [-q] [--json] [--pause SECONDS] [-j N] FILE...\n",
        "\n  extract [-f] [-q] [--core] [--join] [--json] [-j N] [-o OUT] FILE...\n"}) {
    EXPECT_NE(help.output.find(line), std::string::npos) << help.output;
  }
  for (const std::string verb : {"check", "extract"}) {
    const std::string own = Dtscd({"help", verb}).output;
    const std::string synopsis = own.substr(13, own.find('\n') - 13);  // after "Usage: dtscd "
    EXPECT_NE(help.output.find("\n  " + synopsis + "\n"), std::string::npos) << synopsis;
  }
  EXPECT_EQ(Dtscd({"-h"}).output, help.output);
  EXPECT_EQ(Dtscd({"help"}).output, help.output);
  for (const std::string verb : {"check", "extract"}) {
    const ProgramResult own = Dtscd({"help", verb});
    EXPECT_EQ(own.status, 0);
    EXPECT_TRUE(own.output.starts_with("Usage: dtscd " + verb + " ")) << own.output;
    EXPECT_EQ(Dtscd({verb, "--help"}).output, own.output);
  }
  // What a gapless disc's rip is, in extract's words as in check's report.
  std::string extract = Dtscd({"help", "extract"}).output;
  std::replace(extract.begin(), extract.end(), '\n', ' ');
  EXPECT_NE(extract.find(" Tracks without a pause between them (a gapless disc) make one "
                         "programme; a cue sheet gives their starts. "),
            std::string::npos)
      << extract;
}

TEST_F(DtscdCli, OptionsStandAnywhereAndDoubleDashEndsThem) {
  WriteFile(dir / "a.dts", Frames());
  WriteFile(dir / "-b.dts", Frames());
  const ProgramResult r = Dtscd({"check", "a.dts", "--json", "--", "-b.dts"});
  EXPECT_EQ(r.status, 0) << r.errors;
  const Json doc = Files(r.output);
  EXPECT_EQ(doc[1]["file"].String(), "-b.dts");
  const ProgramResult x = Dtscd({"extract", "a.dts", "-oout.dts"});
  EXPECT_EQ(x.status, 0) << x.errors;
  EXPECT_EQ(ReadFile(dir / "out.dts"), Frames());
  const ProgramResult y = Dtscd({"extract", "--output=o=2.dts", "a.dts"});
  EXPECT_EQ(y.status, 0) << y.errors;
  EXPECT_EQ(ReadFile(dir / "o=2.dts"), Frames());
  // Short options together, the last one with its value after it or in the same argument.
  fs::create_directory(dir / "out");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"extract", "-fo", "out/x.dts", "a.dts"},
                                             {"extract", "-fo", "out/x.dts", "a.dts"},
                                             {"extract", "a.dts", "-qfoout/x.dts"}}) {
    const ProgramResult z = Dtscd(args);
    EXPECT_EQ(z.status, 0) << z.errors;  // -f: the second and third replace the first's
    EXPECT_EQ(ReadFile(dir / "out/x.dts"), Frames());
  }
  const ProgramResult j = Dtscd({"check", "-qj2", "a.dts", "-b.dts"});
  EXPECT_EQ(j.status, 2);  // "-b.dts" is an option here, not a file: there is no -b
  EXPECT_EQ(Dtscd({"check", "-qj2", "a.dts", "--", "-b.dts"}).status, 0);
}

// extract: the stream's frames from the first whole one, in 16be, whatever carries them.
TEST_F(DtscdCli, ExtractGivesTheFramesFromEveryFormAndOffset) {
  const Bytes stream = Frames();
  const auto tail = [&stream](std::size_t frames) {
    return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(frames * kFrameBytes), stream.end());
  };
  const Bytes in14le = InForm(stream, TestForm::k14le);
  // A frame of 1792 bytes is 1024 14-bit words: 512 CD samples of 4 bytes.
  const auto dropped = [&in14le](std::size_t samples) {
    return Bytes(in14le.begin() + static_cast<std::ptrdiff_t>(samples * 4), in14le.end());
  };
  const auto sectorPadded = [](Bytes data) {
    data.resize((data.size() + 2351) / 2352 * 2352, 0);
    return data;
  };
  struct Case {
    std::string name;
    Bytes bytes;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"16be.dts", stream, stream},
      {"16le.dts", InForm(stream, TestForm::k16le), stream},
      {"14be.dts", InForm(stream, TestForm::k14be), stream},
      {"14le.dts", in14le, stream},
      // Junk where a frame should follow the last one: nothing shows that frame whole.
      {"junk.dts", Cat({RandomBytes(333, 4), stream, RandomBytes(77, 5)}),
       Bytes(stream.begin(), stream.end() - kFrameBytes)},
      {"zeros.dts", Cat({RandomBytes(333, 4), stream, Zeros(77)}), stream},
      {"plain.wav", CdWaveFile(in14le), stream},
      {"silence1.wav", CdWaveFile(Cat({Zeros(4), in14le})), stream},
      {"silence3.wav", CdWaveFile(Cat({Zeros(12), in14le})), stream},
      {"silence1000.wav", CdWaveFile(sectorPadded(Cat({Zeros(4000), in14le}))), stream},
      {"junk251.wav", CdWaveFile(Cat({RandomBytes(1004, 8), in14le, Zeros(600)})), stream},
      {"halfsample.wav", CdWaveFile(Cat({RandomBytes(2, 9), in14le})), stream},
      {"dropped1.wav", CdWaveFile(dropped(1)), tail(1)},
      {"dropped700.wav", CdWaveFile(sectorPadded(dropped(700))), tail(2)},
      {"14be.wav", CdWaveFile(InForm(stream, TestForm::k14be)), stream},
      {"16le.wav", CdWaveFile(InForm(stream, TestForm::k16le)), stream},
      {"16be.wav", CdWaveFile(Cat({Zeros(6), stream})), stream},
      {"48k-mono.wav", WaveFile(1, 1, 48000, 16, in14le), stream},
  };
  for (const Case& c : cases) {
    WriteFile(dir / c.name, c.bytes);
    const ProgramResult r = Dtscd({"extract", c.name});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.errors;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(r.errors.starts_with("dtscd: " + c.name + ": ")) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(ReadFile(dir / (c.name + ".dts")) == c.expected) << c.name;
  }
}

TEST_F(DtscdCli, ExtractDropsABrokenStretchAndSaysSo) {
  const Bytes stream = Frames();
  Bytes broken = stream;
  broken[150 * kFrameBytes + 2] ^= 0x01;  // the sync of frame 150
  // Frame 149 goes too: nothing shows that it ends where it says.
  Bytes expected(stream.begin(), stream.begin() + 149 * kFrameBytes);
  expected.insert(expected.end(), stream.begin() + 151 * kFrameBytes, stream.end());
  WriteFile(dir / "rip.wav", CdWaveFile(Cat({Zeros(40), InForm(broken, TestForm::k14le)})));
  const ProgramResult r = Dtscd({"extract", "rip.wav"});
  // Written, whole frames only, from an input that lacked some.
  EXPECT_EQ(r.status, 3) << r.errors;
  EXPECT_TRUE(ReadFile(dir / "rip.wav.dts") == expected);
  EXPECT_NE(r.errors.find("398 frames"), std::string::npos) << r.errors;
  // The stretch in the samples: two frames of 1024 words of 2 bytes.
  EXPECT_NE(r.errors.find("dtscd: rip.wav: warning: dropped 4096 bytes in 1 broken stretch"),
            std::string::npos)
      << r.errors;
}

// Where a test must not skip: WAVWRAP_REQUIRE_DECODER=1 (CI) when flac is not installed, and
// WAVWRAP_REQUIRE_FLAC=1 (a build that was given libFLAC) when this dtscd reads no FLAC.
bool Required(const char* variable) {
  const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe): no one sets it
  return value != nullptr && std::string(value) == "1";
}

TEST_F(DtscdCli, AFlacFileOfARipIsReadAsItsSamples) {
  // flac's encoding of a CD-ready rip: the report of the rip, its stream exactly, and the MD5
  // signature in STREAMINFO (its last 16 bytes, at byte 26) checked against the samples decoded.
  const Bytes stream = Frames();
  WriteFile(dir / "rip.wav", CdWaveFile(InForm(stream, TestForm::k14le)));
  ProgramOptions shell;
  shell.workingDirectory = dir.path().string();
  shell.direct = true;
  const ProgramResult flac = RunProgram(
      "/bin/sh",
      {"-c", "command -v flac >/dev/null || exit 127; exec flac --silent -o rip.flac rip.wav"},
      shell);
  if (flac.status == 127) {
    if (Required("WAVWRAP_REQUIRE_DECODER")) FAIL() << "flac is not installed";
    GTEST_SKIP() << "flac is not installed";
  }
  ASSERT_EQ(flac.status, 0) << flac.errors;
  const ProgramResult probe = Dtscd({"check", "rip.flac"});
  if ((probe.output + probe.errors).find("built without libFLAC") != std::string::npos) {
    if (Required("WAVWRAP_REQUIRE_FLAC")) FAIL() << probe.errors;
    GTEST_SKIP() << "this dtscd is built without libFLAC";
  }
  const Bytes encoded = ReadFile(dir / "rip.flac");
  ASSERT_GT(encoded.size(), 42U);
  Bytes altered = encoded;
  altered[26] ^= 1;
  Bytes unsigned_ = encoded;
  std::fill(unsigned_.begin() + 26, unsigned_.begin() + 42, 0);
  struct Case {
    std::string name;
    Bytes bytes;
    std::string md5;
    std::vector<std::string> problems;
  };
  for (const Case& c : std::vector<Case>{{"rip.flac", encoded, "matches", {}},
                                         {"altered.flac", altered, "mismatch", {"damaged"}},
                                         {"unsigned.flac", unsigned_, "missing", {}}}) {
    WriteFile(dir / c.name, c.bytes);
    int status = -1;
    const Json file = CheckJson(c.name, &status);
    EXPECT_EQ(file["kind"].String(), "flac") << c.name;
    EXPECT_EQ(file["form"].String(), "14le") << c.name;
    EXPECT_EQ(file["frames"].Number(), kFrames) << c.name;
    EXPECT_EQ(file["first_frame_offset"].Number(), 0) << c.name;
    EXPECT_EQ(file["md5"].String(), c.md5) << c.name;
    EXPECT_EQ(Codes(file), c.problems) << c.name;
    // A FLAC file that is not what was encoded lacks what it lost: 3, for check and extract.
    EXPECT_EQ(status, c.problems.empty() ? 0 : 3) << c.name;
    const ProgramResult r = Dtscd({"extract", c.name});
    EXPECT_EQ(r.status, c.problems.empty() ? 0 : 3) << c.name << ": " << r.errors;
    EXPECT_TRUE(ReadFile(dir / (c.name + ".dts")) == stream) << c.name;
  }
}

// A build without libFLAC or libwavpack (a cross build; Windows, where neither could be built)
// reads the files of that format as unreadable, and sends the user to the format's own decoder,
// never to the file's name and permissions. Only the first bytes tell the kind.
TEST_F(DtscdCli, AFormatThisBuildHasNoLibraryForIsToBeDecodedFirst) {
  struct Case {
    std::string name;
    std::string magic;
    std::string missing;  // what such a build says it was built without
    std::string advice;
  };
  std::size_t checked = 0;
  for (const Case& c : std::vector<Case>{
           {"rip.flac", "fLaC", "libFLAC",
            "unreadable: this build of dtscd reads no FLAC files (it was built without libFLAC): "
            "decode it to a WAVE file first (flac -d rip.flac), and check rip.wav."},
           {"rip.wv", "wvpk", "libwavpack",
            "unreadable: this build of dtscd reads no WavPack files (it was built without "
            "libwavpack): decode it to a WAVE file first (wvunpack rip.wv), and check rip.wav."},
       }) {
    WriteFile(dir / c.name, Cat({Ascii(c.magic), Bytes(200, 0x55)}));
    const ProgramResult r = Dtscd({"check", c.name});
    if (r.errors.find("built without " + c.missing) == std::string::npos) continue;
    ++checked;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.output.find("  - " + c.advice + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("permissions"), std::string::npos) << r.output;
  }
  if (checked == 0) GTEST_SKIP() << "this dtscd reads FLAC and WavPack";
}

TEST_F(DtscdCli, ExtractNamesAndReplaces) {
  const Bytes stream = Frames();
  WriteFile(dir / "a.dts", InForm(stream, TestForm::k16le));
  fs::create_directory(dir / "out");
  const ProgramResult r = Dtscd({"extract", "-o", "out/clean.dts", "a.dts"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(ReadFile(dir / "out/clean.dts") == stream);

  // An existing output is kept, whatever it holds, unless -f is given.
  WriteFile(dir / "a.dts.dts", {1, 2, 3});
  const ProgramResult kept = Dtscd({"extract", "a.dts"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.errors, "dtscd: a.dts.dts: exists; not replaced (-f replaces it)\n");
  EXPECT_EQ(ReadFile(dir / "a.dts.dts"), (Bytes{1, 2, 3}));
  const ProgramResult forced = Dtscd({"extract", "-f", "a.dts"});
  EXPECT_EQ(forced.status, 0) << forced.errors;
  EXPECT_TRUE(ReadFile(dir / "a.dts.dts") == stream);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "a.dts.dts", "out"}));

  // Several files, each to its own name; one with no stream fails alone and leaves no file.
  WriteFile(dir / "b.wav", CdWaveFile(InForm(stream, TestForm::k14le)));
  WriteFile(dir / "c.wav", CdWaveFile(RandomBytes(50000, 3)));
  const ProgramResult several = Dtscd({"extract", "b.wav", "c.wav"});
  EXPECT_EQ(several.status, 1);
  EXPECT_TRUE(ReadFile(dir / "b.wav.dts") == stream);
  EXPECT_NE(several.errors.find("dtscd: c.wav: no DTS stream found; nothing written\n"),
            std::string::npos)
      << several.errors;
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"a.dts", "a.dts.dts", "b.wav", "b.wav.dts", "c.wav", "out"}));
}

TEST_F(DtscdCli, ExtractNeverWritesOverItsInput) {
  const Bytes original = InForm(Frames(), TestForm::k14le);
  WriteFile(dir / "a.dts", original);
  fs::create_symlink("a.dts", dir / "link.dts");
  fs::create_hard_link(dir / "a.dts", dir / "hard.dts");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"extract", "-f", "-o", "a.dts", "a.dts"},
                                             {"extract", "-f", "-o", "link.dts", "a.dts"},
                                             {"extract", "-f", "-o", "hard.dts", "a.dts"},
                                             {"extract", "-f", "-o", "a.dts", "link.dts"},
                                             {"extract", "-f", "-o", "./a.dts", "hard.dts"}}) {
    const ProgramResult r = Dtscd(args);
    EXPECT_EQ(r.status, 1) << args[3];
    EXPECT_EQ(r.errors, "dtscd: " + args[3] + ": is the input file; not written\n");
    EXPECT_EQ(ReadFile(dir / "a.dts"), original);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "hard.dts", "link.dts"}));
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.dts"));
  EXPECT_EQ(fs::hard_link_count(dir / "a.dts"), 2U);
}

TEST_F(DtscdCli, ExtractLeavesNothingBehindOnFailure) {
  WriteFile(dir / "a.dts", Frames());
  WriteFile(dir / "noise.dts", RandomBytes(100000, 1));
  fs::create_directory(dir / "folder.dts");
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  };
  for (const Case& c : std::vector<Case>{
           {{"extract", "noise.dts"}, "dtscd: noise.dts: no DTS stream found; nothing written\n"},
           {{"extract", "missing.dts"},
            "dtscd: missing.dts: cannot open it: No such file or directory; nothing written\n"},
           {{"extract", "-o", "nowhere/x.dts", "a.dts"},
            "dtscd: nowhere/x.dts: cannot create a file beside it to write into: No such file or "
            "directory\n"},
           {{"extract", "-f", "-o", "folder.dts", "a.dts"},
            "dtscd: folder.dts: exists and is not a plain file; not replaced\n"},
       }) {
    const ProgramResult r = Dtscd(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "folder.dts", "noise.dts"}));
  }
  if (IsWindowsProgram(program)) return;  // no devices to link to there
  // A link to a device is not a plain file either: neither written through nor replaced.
  fs::create_symlink("/dev/full", dir / "full.dts");
  const ProgramResult r = Dtscd({"extract", "-f", "-o", "full.dts", "a.dts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "dtscd: full.dts: exists and is not a plain file; not replaced\n");
  EXPECT_TRUE(fs::is_symlink(dir / "full.dts"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "folder.dts", "full.dts", "noise.dts"}));
}

// Windows gives no file a name that holds < > : " | ? * or a control character, that names a
// device (CON, NUL, COM1, ..., whatever extension follows), or that ends in a dot or a space
// (which it would drop): dtscd.exe says so of such an output, and writes nothing, where the
// Linux build writes the file under the very name asked.
TEST_F(DtscdCli, ANameWindowsRefusesIsNotAValidNameThere) {
  const bool windows = IsWindowsProgram(program);
  const Bytes stream = Frames();
  WriteFile(dir / "a.dts", InForm(stream, TestForm::k16le));
  struct Case {
    std::string name;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{"a*b.dts", "it holds '*'"},
                                         {"what?.dts", "it holds '?'"},
                                         {"<b>.dts", "it holds '<'"},
                                         {"ab:c.dts", "it holds ':'"},
                                         {"con.dts", "CON names a device"},
                                         {"Com1.x.dts", "COM1 names a device"},
                                         {"x.dts.", "it ends in a dot"},
                                         {"x.dts ", "it ends in a space"}}) {
    const ProgramResult r = Dtscd({"extract", "-f", "-o", c.name, "a.dts"});
    if (windows) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.errors, "dtscd: " + c.name + ": is not a valid name on Windows (" + c.why +
                              "); not written\n");
      EXPECT_EQ(Names(), std::vector<std::string>{"a.dts"});
    } else {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.errors;
      EXPECT_TRUE(ReadFile(dir / c.name) == stream) << c.name;
      fs::remove(dir / c.name);
    }
  }

  // A sheet's tracks into a folder of such a name, or joined into such a file. The folder stands
  // on the disk, made here: Windows does not write into it all the same.
  Bytes image = InForm(stream, TestForm::k14le);
  image.resize((image.size() + 2351) / 2352 * 2352, 0);
  WriteFile(dir / "album.bin", image);
  WriteFile(dir / "album.cue",
            Ascii("FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
  fs::create_directory(dir / "out?");
  const ProgramResult tracks = Dtscd({"extract", "-o", "out?", "album.cue"});
  const ProgramResult joined = Dtscd({"extract", "--join", "-o", "all|.dts", "album.cue"});
  if (windows) {
    EXPECT_EQ(tracks.status, 1);
    EXPECT_EQ(tracks.errors,
              "dtscd: out?: is not a valid name on Windows (it holds '?'); nothing written\n");
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.errors,
              "dtscd: all|.dts: is not a valid name on Windows (it holds '|'); nothing written\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "album.bin", "album.cue", "out?"}));
    EXPECT_TRUE(fs::is_empty(dir / "out?"));
  } else {
    EXPECT_EQ(tracks.status, 0) << tracks.errors;
    EXPECT_TRUE(ReadFile(dir / "out?/01.dts") == stream);
    EXPECT_EQ(joined.status, 0) << joined.errors;
    EXPECT_TRUE(ReadFile(dir / "all|.dts") == stream);
  }
}

TEST_F(DtscdCli, AWriteErrorLeavesNoFileUnderTheOutputName) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  // A limit of 8 KiB on the size of every file written (root is bound by it too): the output
  // fails on its first write, as on a full disk. The shell ignores the signal the limit sends,
  // so the write fails with an error instead.
  WriteFile(dir / "a.dts", Frames());
  WriteFile(dir / "a.dts.dts", {7});
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"extract", "a.dts", "-o", "new.dts"}, {"extract", "-f", "a.dts"}}) {
    std::vector<std::string> shell = {"-c", R"(trap '' XFSZ; ulimit -f 16; exec "$0" "$@")",
                                      program};
    shell.insert(shell.end(), args.begin(), args.end());
    ProgramOptions options;
    options.workingDirectory = dir.path().string();
    const ProgramResult r = RunProgram("/bin/sh", shell, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(": cannot write it"), std::string::npos) << r.errors;
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.dts", "a.dts.dts"}));
    EXPECT_EQ(ReadFile(dir / "a.dts.dts"), Bytes{7});
  }
  // A report that cannot be written is a failure, even of a CD-ready file.
  ProgramOptions options;
  options.workingDirectory = dir.path().string();
  const ProgramResult full =
      RunProgram("/bin/sh", {"-c", R"(exec "$0" check a.dts >/dev/full)", program}, options);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.errors, "dtscd: standard output: cannot write the report\n");
}

TEST_F(DtscdCli, StreamsAndWaveFilesComeThroughAPipe) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  // Each input is opened once, and the bytes that tell its kind are read once: a stream in many
  // pipe-sized pieces is scanned as it comes, and a WAVE file in a pipe is a WAVE file, with the
  // report that the same bytes give as a plain file.
  const Bytes stream = Frames();
  WriteFile(dir / "a.dts", InForm(stream, TestForm::k14be));
  WriteFile(dir / "a.wav", CdWaveFile(InForm(stream, TestForm::k14le)));
  ProgramOptions options;
  options.workingDirectory = dir.path().string();
  const ProgramResult r = RunProgram(
      "/bin/sh", {"-c", R"(cat a.dts | exec "$0" extract -o out.dts /dev/stdin)", program},
      options);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(ReadFile(dir / "out.dts") == stream);
  EXPECT_EQ(RunProgram("/bin/sh",
                       {"-c", R"(cat a.wav | exec "$0" extract -o wave.dts /dev/stdin)", program},
                       options)
                .status,
            0);
  EXPECT_TRUE(ReadFile(dir / "wave.dts") == stream);
  for (const std::string json : {"", "--json "}) {
    const ProgramResult piped = RunProgram(
        "/bin/sh", {"-c", "cat a.wav | exec \"$0\" check " + json + "/dev/stdin", program},
        options);
    const ProgramResult plain = RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" check " + json + "/dev/stdin <a.wav", program}, options);
    EXPECT_EQ(piped.status, 0) << json << piped.errors;
    EXPECT_EQ(piped.status, plain.status) << json;
    EXPECT_EQ(piped.output, plain.output) << json;
    EXPECT_EQ(piped.errors, plain.errors) << json;
    if (json.empty()) continue;
    const Json doc = Files(piped.output);
    ASSERT_EQ(doc.Length(), 1U);
    EXPECT_EQ(doc[0]["kind"].String(), "wave");
    EXPECT_EQ(doc[0]["form"].String(), "14le");
  }
}

// Standard input that is closed is no input at all: the system's reason, and no report of an
// empty stream.
TEST_F(DtscdCli, AClosedStandardInputIsUnreadable) {
  if (!Launcher().empty()) GTEST_SKIP() << WhyNoShell();
  ProgramOptions options;
  options.workingDirectory = dir.path().string();
  for (const std::string json : {"", "--json "}) {
    const ProgramResult r =
        RunProgram("/bin/sh", {"-c", "exec \"$0\" check " + json + "- <&-", program}, options);
    EXPECT_EQ(r.status, 1) << json;
    EXPECT_EQ(r.errors, "dtscd: -: cannot open it: Bad file descriptor\n") << json;
    if (json.empty()) {
      EXPECT_TRUE(r.output.starts_with("-: cannot be read\n")) << r.output;
      continue;
    }
    const Json doc = Files(r.output);
    ASSERT_EQ(doc.Length(), 1U);
    EXPECT_EQ(Codes(doc[0]), std::vector<std::string>{"unreadable"});
    EXPECT_TRUE(doc[0]["kind"].IsNull());
  }
}

// What a rip's report says of its ends: a last frame past the end of the file is said as the
// read offset, or the track's file, that leaves it out, never as an interrupted copy; a frame's
// end before the first whole one as a start the rip lost, but not where the stream was wrapped
// after a tag; and a verdict counts the bullets it lists.
TEST_F(DtscdCli, ARipsReportSaysWhatLeftItsFramesOut) {
  const Bytes stream = Frames();
  const Bytes in14le = InForm(stream, TestForm::k14le);
  // 300 samples late, the rip as long as the disc's data: its last frame lies past its end.
  Bytes late = Cat({Zeros(300 * 4), in14le});
  late.resize(in14le.size());
  // A track's file of such a rip: the end of the frame before, the track's frames, and the start
  // of the next track's first frame.
  const Bytes next = InForm(Frames({}, 2, 7), TestForm::k14le);
  const Bytes track = Cat(
      {Bytes(in14le.end() - 1000, in14le.end()), in14le, Bytes(next.begin(), next.begin() + 1200)});
  struct Case {
    std::string name;
    Bytes data;
    double frames;
    double lost;  // samples of a start the rip lost
  };
  for (const Case& c :
       std::vector<Case>{{"late.wav", late, kFrames - 1, 0}, {"track.wav", track, kFrames, 512}}) {
    WriteFile(dir / c.name, CdWaveFile(c.data));
    int status = -1;
    const Json f = CheckJson(c.name, &status);
    EXPECT_EQ(Codes(f), std::vector<std::string>{"truncated"}) << c.name;
    EXPECT_EQ(f["frames"].Number(), c.frames) << c.name;
    EXPECT_EQ(f["lost_samples"].Number(), c.lost) << c.name;
    EXPECT_EQ(status, 3) << c.name;
    const ProgramResult text = Dtscd({"check", c.name});
    EXPECT_EQ(text.output.find("interrupted"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("  - truncated: the last frame runs on past the end of the file (a "
                               "rip with a read offset leaves the disc's last samples out, or a "
                               "track's file leaves them to the next track's; so does a copy cut "
                               "short): rip it again with the read offset corrected, reading "
                               "into the lead-out, or 'dtscd extract " +
                               c.name + "' to keep the whole frames.\n"),
              std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("  plays from a CD as it is: yes\n  the stream in it: not whole "
                               "(see below)\n  verdict: not whole: frames of its stream are "
                               "lost, 1 problem:\n  - truncated: "),
              std::string::npos)
        << text.output;
    const ProgramResult x = Dtscd({"extract", c.name});
    EXPECT_EQ(x.status, 3) << x.errors;
    EXPECT_NE(x.errors.find("dtscd: " + c.name +
                            ": warning: the last frame runs on past the end "
                            "of the file (a rip with a read offset"),
              std::string::npos)
        << x.errors;
    EXPECT_TRUE(
        ReadFile(dir / (c.name + ".dts")) ==
        Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.frames) * kFrameBytes))
        << c.name;
  }

  // A stream wrapped after a 5-byte tag: the bytes before it are the tag's, not a lost start nor
  // an offset.
  WriteFile(dir / "tagged.wav",
            CdWaveFile(InForm(Cat({RandomBytes(5, 3), stream}), TestForm::k14le)));
  const Json tagged = CheckJson("tagged.wav");
  EXPECT_EQ(Codes(tagged), std::vector<std::string>{"leading_bytes"});
  EXPECT_TRUE(Strings(tagged["notes"]).empty());
  EXPECT_EQ(tagged["lost_samples"].Number(), 0);
  EXPECT_EQ(Dtscd({"check", "tagged.wav"}).output.find("lost the stream's start"),
            std::string::npos);

  // Several problems and two notes said in one sentence: the count is that of the bullets.
  WriteFile(dir / "odd.wav", CdWaveFile(Cat({Zeros(4), InForm(Frames({}, 100), TestForm::k14le)})));
  const ProgramResult odd = Dtscd({"check", "odd.wav"});
  EXPECT_EQ(odd.status, 1);
  EXPECT_NE(odd.output.find("  verdict: not CD-ready, 1 problem:\n  - short: "), std::string::npos)
      << odd.output;
  EXPECT_EQ(odd.output.find("\n  - ", odd.output.find("\n  - short: ") + 1), std::string::npos)
      << odd.output;
  EXPECT_NE(odd.output.find("\n  note, offset: the first frame is 1 sample in"), std::string::npos)
      << odd.output;
  EXPECT_EQ(odd.output.find("note, off_grid"), std::string::npos) << odd.output;
}

// The statuses of check and extract, file by file and for several files together: 0, every
// frame whole; 3, whole frames only, the input lacked some; 1, a file not done (or, for check,
// unfit for a CD otherwise); with several files the first of 2, 1, 3, 0 that any gets.
TEST_F(DtscdCli, ExitStatusesSayWhatWasLost) {
  const Bytes stream = Frames();
  Bytes broken = stream;
  broken[200 * kFrameBytes] ^= 0xFF;
  Bytes cutWave = CdWaveFile(InForm(stream, TestForm::k14le));
  cutWave.resize(cutWave.size() - 4096);  // its data chunk declares what it lacks
  WriteFile(dir / "whole.dts", stream);
  WriteFile(dir / "broken.dts", broken);
  WriteFile(dir / "cut.wav", cutWave);
  WriteFile(dir / "cut.dts", Bytes(stream.begin(), stream.end() - 100));
  WriteFile(dir / "noise.dts", RandomBytes(50000, 2));
  WriteFile(dir / "48k.dts", Frames([] {
              FrameFields f;
              f.sfreq = 13;
              return f;
            }()));
  struct Case {
    std::vector<std::string> files;
    int check;
    int extract;
  };
  for (const Case& c : std::vector<Case>{
           {{"whole.dts"}, 0, 0},
           {{"broken.dts"}, 3, 3},
           {{"cut.wav"}, 3, 3},
           {{"cut.dts"}, 3, 3},
           {{"noise.dts"}, 1, 1},
           {{"48k.dts"}, 1, 0},  // no stream for a CD, but written whole
           {{"whole.dts", "broken.dts"}, 3, 3},
           {{"broken.dts", "whole.dts", "noise.dts"}, 1, 1},
           {{"cut.wav", "48k.dts"}, 1, 3},
       }) {
    std::vector<std::string> check = {"check"};
    check.insert(check.end(), c.files.begin(), c.files.end());
    std::vector<std::string> extract = {"extract", "-f"};
    extract.insert(extract.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(Dtscd(check).status, c.check) << c.files[0] << " and " << c.files.size() - 1;
    EXPECT_EQ(Dtscd(extract).status, c.extract) << c.files[0] << " and " << c.files.size() - 1;
  }
  // A usage error outranks them all.
  EXPECT_EQ(Dtscd({"extract", "-f", "broken.dts", "noise.dts", "--frob"}).status, 2);
}

// extract --json: each file's outputs with their frames, bytes and status, what was left out,
// and the run's status; a file not done has its reason and no output.
TEST_F(DtscdCli, ExtractJsonSaysWhatWasWritten) {
  // Two programmes between a pause; the second loses two frames to a broken sync.
  Bytes second = Frames({}, kFrames, 2);
  second[100 * kFrameBytes] ^= 0xFF;
  WriteFile(dir / "album.dts", Cat({Frames(), Zeros(4 * kFrameBytes), second}));
  WriteFile(dir / "noise.dts", RandomBytes(50000, 2));
  const ProgramResult r = Dtscd({"extract", "--json", "album.dts", "noise.dts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(IsUtf8(r.output));
  const Json doc = ParseJson(r.output);
  EXPECT_EQ(doc["status"].Number(), 1);
  const Json files = doc["files"];
  ASSERT_EQ(files.Length(), 2U);
  const Json album = files[0];
  EXPECT_EQ(album["file"].String(), "album.dts");
  EXPECT_EQ(album["status"].Number(), 3);
  EXPECT_TRUE(album["error"].IsNull());
  EXPECT_EQ(album["form"].String(), "16be");
  ASSERT_EQ(album["outputs"].Length(), 2U);
  struct Output {
    std::string name;
    double frames, status;
  };
  const std::vector<Output> outputs = {{"album.dts.01.dts", kFrames, 0},
                                       {"album.dts.02.dts", kFrames - 2, 3}};
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Json o = album["outputs"][i];
    EXPECT_EQ(o["name"].String(), outputs[i].name);
    EXPECT_EQ(o["frames"].Number(), outputs[i].frames) << outputs[i].name;
    EXPECT_EQ(o["bytes"].Number(), outputs[i].frames * kFrameBytes) << outputs[i].name;
    EXPECT_EQ(o["status"].Number(), outputs[i].status) << outputs[i].name;
    EXPECT_EQ(ReadFile(dir / outputs[i].name).size(), outputs[i].frames * kFrameBytes);
  }
  EXPECT_EQ(album["frames"].Number(), 2 * kFrames - 2);
  EXPECT_EQ(album["broken_stretches"].Number(), 1);
  EXPECT_EQ(album["broken_bytes"].Number(), 2 * kFrameBytes);
  EXPECT_EQ(Strings(album["problems"]), std::vector<std::string>{"broken_frames"});
  const Json noise = files[1];
  EXPECT_EQ(noise["status"].Number(), 1);
  EXPECT_EQ(noise["error"].String(), "no DTS stream found; nothing written");
  EXPECT_EQ(noise["outputs"].Length(), 0U);
  EXPECT_TRUE(noise["frames"].IsNull());
  // The summaries and warnings stay on standard error.
  EXPECT_NE(r.errors.find("dtscd: album.dts: wrote 2 programmes"), std::string::npos) << r.errors;
}

// check --json is one object whatever the count of files: the files, and the album's figures
// that the last line of the text gives.
TEST_F(DtscdCli, CheckJsonHoldsTheAlbum) {
  WriteFile(dir / "1.dts", Frames({}, kFrames, 1));
  WriteFile(dir / "2.dts", Frames({}, 2 * kFrames, 2));
  WriteFile(dir / "3.dts", InForm(Frames(), TestForm::k14be));
  const ProgramResult r = Dtscd({"check", "--json", "1.dts", "2.dts", "3.dts"});
  EXPECT_EQ(r.status, 1);
  const Json doc = ParseJson(r.output);
  EXPECT_EQ(doc["files"].Length(), 3U);
  const Json album = doc["album"];
  // As in the text: 1346 sectors with the pauses; 333000 and 360000 on a disc.
  EXPECT_EQ(album["files"].Number(), 3);
  EXPECT_EQ(album["cd_ready_files"].Number(), 2);
  EXPECT_EQ(album["tracks"].Number(), 2);
  EXPECT_EQ(album["pause_seconds"].Number(), 2);
  EXPECT_DOUBLE_EQ(album["seconds"].Number(), 1346 / 75.0);
  EXPECT_DOUBLE_EQ(album["seconds_left_74"].Number(), (333000 - 1346) / 75.0);
  EXPECT_DOUBLE_EQ(album["seconds_left_80"].Number(), (360000 - 1346) / 75.0);
  EXPECT_FALSE(album["too_many_tracks"].Bool());
  // One file: the same form.
  const Json one = ParseJson(Dtscd({"check", "--json", "--pause", "0", "1.dts"}).output);
  EXPECT_EQ(one["files"].Length(), 1U);
  EXPECT_DOUBLE_EQ(one["album"]["seconds"].Number(), 349 / 75.0);
}

// Bytes after the last frame are a frame cut short only where they start as one would: with the
// stream's sync word, as far as they go.
TEST_F(DtscdCli, StrayBytesAfterTheLastFrameAreNoFrameCutShort) {
  const Bytes stream = Frames();
  const Bytes in14le = InForm(stream, TestForm::k14le);
  struct Case {
    std::string name;
    Bytes bytes;
    std::vector<std::string> problems;
  };
  for (const Case& c : std::vector<Case>{
           {"1.dts", Cat({stream, Bytes{0x55}}), {}},
           {"3.dts", Cat({stream, Bytes{0x00, 0x12, 0x34}}), {}},
           {"10.dts", Cat({stream, RandomBytes(10, 4)}), {}},
           {"sync3.dts", Cat({stream, Bytes{0x7F, 0xFE, 0x80}}), {"truncated"}},
           {"header9.dts", Cat({stream, Bytes(stream.begin(), stream.begin() + 9)}), {"truncated"}},
           {"1.wav", CdWaveFile(Cat({in14le, Bytes{0x55, 0x66}})), {}},
           {"sync.wav",
            CdWaveFile(Cat({in14le, Bytes(in14le.begin(), in14le.begin() + 4)})),
            {"truncated"}},
       }) {
    WriteFile(dir / c.name, c.bytes);
    const Json f = CheckJson(c.name);
    EXPECT_EQ(Codes(f), c.problems) << c.name;
    EXPECT_EQ(f["frames"].Number(), kFrames) << c.name;
    const ProgramResult x = Dtscd({"extract", c.name});
    EXPECT_EQ(x.status, c.problems.empty() ? 0 : 3) << c.name << ": " << x.errors;
    EXPECT_TRUE(ReadFile(dir / (c.name + ".dts")) == stream) << c.name;
  }
}

// A header that only a stream's last frame may have (a termination frame, or SHORT below 31),
// with the stream going on after it: damage, as a decoder takes it (ffmpeg refuses such a
// frame). As the stream's last frame it is whole.
TEST_F(DtscdCli, AFrameThatOnlyEndsAStreamIsDamagedInItsMiddle) {
  FrameFields shortFrame;
  shortFrame.shortCount = 30;
  FrameFields termination;
  termination.ftype = 0;
  const Bytes before = Frames({}, 200, 1);
  const Bytes after = Frames({}, 200, 2);
  struct Case {
    std::string name;
    Bytes bytes;
    Bytes expected;
    double damaged;
  };
  for (const Case& c : std::vector<Case>{
           {"short.dts", Cat({before, MakeFrame(shortFrame, 3), after}), Cat({before, after}), 1},
           {"end.dts", Cat({before, MakeFrame(termination, 3), after}), Cat({before, after}), 1},
           {"last.dts", Cat({before, after, MakeFrame(termination, 3)}),
            Cat({before, after, MakeFrame(termination, 3)}), 0},
           {"first.dts", Cat({MakeFrame(shortFrame, 3), before, after}), Cat({before, after}), 1},
       }) {
    WriteFile(dir / c.name, c.bytes);
    const Json f = CheckJson(c.name);
    EXPECT_EQ(f["damaged_frames"].Number(), c.damaged) << c.name;
    EXPECT_EQ(f["frames"].Number(), static_cast<double>(c.expected.size()) / kFrameBytes) << c.name;
    EXPECT_EQ(Codes(f), c.damaged > 0 ? std::vector<std::string>{"broken_frames"}
                                      : std::vector<std::string>{})
        << c.name;
    const ProgramResult x = Dtscd({"extract", c.name});
    EXPECT_EQ(x.status, c.damaged > 0 ? 3 : 0) << c.name << ": " << x.errors;
    EXPECT_TRUE(ReadFile(dir / (c.name + ".dts")) == c.expected) << c.name;
  }
}

// A stream that runs on across an index is gapless, but not where the sheet gives the track a
// PREGAP: burned from the sheet, a pause stands between the two.
TEST_F(DtscdCli, ATrackWithAPregapIsNoGaplessTrack) {
  WriteFile(dir / "album.bin", InForm(Frames(), TestForm::k14le));
  for (const bool pregap : {false, true}) {
    WriteFile(
        dir / "album.cue",
        Ascii(std::string("FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n") +
              (pregap ? "    PREGAP 00:02:00\n" : "") + "    INDEX 01 00:02:00\n"));
    const Json f = CheckJson("album.cue");
    ASSERT_EQ(f["programmes"].Length(), 2U);
    EXPECT_EQ(Strings(f["programmes"][1]["notes"]),
              std::vector<std::string>{pregap ? "pregap" : "gapless"});
    const std::string text = Dtscd({"check", "album.cue"}).output;
    EXPECT_EQ(text.find("gapless") == std::string::npos, pregap) << text;
    if (pregap) {
      EXPECT_NE(text.find("; the sheet's PREGAP puts 0:02.000 of silence before it on a disc "
                          "burned from the sheet\n"),
                std::string::npos)
          << text;
    }
  }
}

// A DTS-HD stream names its extension substreams beside its core, and answers for its core: a CD
// carries that alone. The substreams without a core are named as such, and extract takes
// nothing of them.
TEST_F(DtscdCli, ADtsHdStreamNamesItsSubstreamsAndAnswersForItsCore) {
  WriteFile(dir / "hd.dts", HdFrames());
  const std::string line =
      "  extension             DTS-HD substreams, 1000 bytes after each core frame (689.1 kbit/s "
      "beside the core's 1234.8 kbit/s): a CD carries the core alone\n";
  const std::string advice =
      "  - extension: the stream is DTS-HD, with extension substreams of 1000 bytes after each "
      "core frame (689.1 kbit/s beside the core's 1234.8): with them it takes 1923.9 kbit/s, more "
      "than the 1234.8 kbit/s that the CD's 14-bit carriage moves, so the WAVE file wavwrap "
      "makes of it would last longer than its sound and not play. A CD carries the core alone, "
      "and this core is CD-ready (44100 Hz, 1234.8 kbit/s): 'dtscd extract --core hd.dts' "
      "writes the core frames alone, of which wavwrap makes a file that plays.\n";
  const ProgramResult r = Dtscd({"check", "hd.dts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("  rate                  1234.8 kbit/s\n" + line), std::string::npos)
      << r.output;
  EXPECT_TRUE(r.output.ends_with("  verdict: not CD-ready, 1 problem:\n" + advice)) << r.output;
  const Json f = CheckJson("hd.dts");
  EXPECT_EQ(f["frames"].Number(), kFrames);
  EXPECT_EQ(f["frame_bytes"].Number(), kFrameBytes);
  EXPECT_DOUBLE_EQ(f["kbps"].Number(), 1234.8);
  EXPECT_EQ(f["extension_bytes"].Number(), kFrames * 1000);
  EXPECT_DOUBLE_EQ(f["extension_kbps"].Number(), 1000.0 * 8 * 44100 / 512 / 1000);
  EXPECT_TRUE(f["substreams_alone"].IsNull());

  // Wrapped, the same stream in the CD's carriage: its WAVE file does not play.
  WriteFile(dir / "hd.wav", CdWaveFile(InForm(HdFrames(), TestForm::k14le)));
  const std::string wave = Dtscd({"check", "hd.wav"}).output;
  EXPECT_NE(wave.find("\n" + line), std::string::npos) << wave;
  EXPECT_NE(wave.find("so this file lasts longer than its sound and does not play. A CD carries "
                      "the core alone, and this core is CD-ready (44100 Hz, 1234.8 kbit/s): "
                      "'dtscd extract --core hd.wav' writes"),
            std::string::npos)
      << wave;

  // Substreams of two sizes after the first half of the frames, none after the rest; a stream of
  // core frames alone has none.
  Bytes mixed;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    mixed = Cat({mixed, MakeFrame({}, 1 + i)});
    if (i < kFrames / 2) mixed = Cat({mixed, MakeSubstream({.bytes = i % 2 == 0 ? 900 : 1000}, i)});
  }
  WriteFile(dir / "mixed.dts", mixed);
  EXPECT_NE(Dtscd({"check", "mixed.dts"})
                .output.find("  extension             DTS-HD substreams, 900 to 1000 bytes after "
                             "200 of the 400 core frames ("),
            std::string::npos);
  EXPECT_EQ(CheckJson("mixed.dts")["extension_bytes"].Number(), 100 * 900 + 100 * 1000);
  WriteFile(dir / "core.dts", Frames());
  const Json core = CheckJson("core.dts");
  EXPECT_EQ(core["extension_bytes"].Number(), 0);
  EXPECT_EQ(core["extension_kbps"].Number(), 0);
  EXPECT_EQ(Dtscd({"check", "core.dts"}).output.find("extension"), std::string::npos);

  // The substreams alone, in a stream file and in its WAVE file: where they start, their form.
  WriteFile(dir / "express.dts", SubstreamsAlone());
  WriteFile(dir / "express.wav", CdWaveFile(InForm(SubstreamsAlone(), TestForm::k14le)));
  for (const auto& [name, offset, form] :
       std::vector<std::tuple<std::string, std::uint64_t, std::string>>{
           {"express.dts", 0, "16be"}, {"express.wav", kCdDataOffset, "14le"}}) {
    const ProgramResult text = Dtscd({"check", name});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.output.find("  extension             DTS-HD substreams without a core (DTS "
                               "Express), the first at byte " +
                               std::to_string(offset) + ", in the form " + form + "\n"),
              std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("  - no_stream: DTS-HD extension substreams without a core (DTS "
                               "Express): nothing a CD can carry, for a CD plays the DTS core "
                               "alone; encode the source again as DTS at 44100 Hz"),
              std::string::npos)
        << text.output;
    const Json alone = CheckJson(name);
    EXPECT_EQ(alone["substreams_alone"]["offset"].Number(), offset) << name;
    EXPECT_EQ(alone["substreams_alone"]["form"].String(), form) << name;
    EXPECT_TRUE(alone["extension_bytes"].IsNull()) << name;
    const ProgramResult x = Dtscd({"extract", name});
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.errors, "dtscd: " + name +
                            ": no DTS stream found, only DTS-HD extension substreams without a "
                            "core (DTS Express), nothing a CD can carry; nothing written\n");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"core.dts", "express.dts", "express.wav", "hd.dts",
                                               "hd.wav", "mixed.dts"}));
}

// extract keeps a DTS-HD stream whole, as it is archived, and counts every byte it writes;
// --core writes the core frames alone, what ffmpeg's dca_core filter gives, from every form
// (frames made in the output's room, or taken from the input), and of a stream of core frames
// alone what extract writes.
TEST_F(DtscdCli, ExtractKeepsADtsHdStreamWholeAndCoreWritesItsCores) {
  const Bytes hd = HdFrames();
  const Bytes cores = Frames();
  // The long sizes, and an odd size: every other frame a byte into a word in 16le.
  const Bytes odd = HdFrames({.longSizes = 1, .bytes = 5001});
  struct Case {
    std::string name;
    Bytes bytes;
    Bytes whole;
  };
  for (const Case& c : std::vector<Case>{
           {"hd.dts", hd, hd},
           {"odd16le.dts", InForm(odd, TestForm::k16le), odd},
           {"hd14be.dts", InForm(hd, TestForm::k14be), hd},
           {"hd.wav", CdWaveFile(InForm(hd, TestForm::k14le)), hd},
           {"odd.wav", CdWaveFile(Cat({Zeros(8), InForm(odd, TestForm::k14le)})), odd},
           {"core.dts", cores, cores},
       }) {
    WriteFile(dir / c.name, c.bytes);
    const ProgramResult whole = Dtscd({"extract", "-o", c.name + ".whole", c.name});
    EXPECT_EQ(whole.status, 0) << c.name << ": " << whole.errors;
    EXPECT_TRUE(ReadFile(dir / (c.name + ".whole")) == c.whole) << c.name;
    const std::string extension =
        c.whole == cores ? ")" : ", their DTS-HD extension substreams included)";
    EXPECT_NE(whole.errors.find("wrote 400 frames (" + std::to_string(c.whole.size()) + " bytes" +
                                extension),
              std::string::npos)
        << whole.errors;
    const ProgramResult core =
        Dtscd({"extract", "--core", "--json", "-o", c.name + ".core", c.name});
    EXPECT_EQ(core.status, 0) << c.name << ": " << core.errors;
    EXPECT_TRUE(ReadFile(dir / (c.name + ".core")) == cores) << c.name;
    EXPECT_EQ(Files(core.output)[0]["outputs"][0]["bytes"].Number(), cores.size()) << c.name;
    if (c.whole != cores) {
      EXPECT_NE(core.errors.find("wrote 400 frames (716800 bytes, the cores alone: " +
                                 std::to_string(c.whole.size() - cores.size()) +
                                 " bytes of DTS-HD extension substreams left out)"),
                std::string::npos)
          << core.errors;
    }
  }

  // Several files at a time; to standard output; two programmes, a file each; a sheet's tracks,
  // joined and each its own.
  ASSERT_EQ(Dtscd({"extract", "--core", "-j", "2", "hd.dts", "odd16le.dts", "hd.wav"}).status, 0);
  for (const char* name : {"hd.dts.dts", "odd16le.dts.dts", "hd.wav.dts"}) {
    EXPECT_TRUE(ReadFile(dir / name) == cores) << name;
  }
  EXPECT_TRUE(Ascii(Dtscd({"extract", "--core", "-o", "-", "hd.dts"}).output) == cores);
  WriteFile(dir / "two.dts", Cat({hd, Zeros(10000), HdFrames({}, {}, kFrames, 500)}));
  ASSERT_EQ(Dtscd({"extract", "--core", "two.dts"}).status, 0);
  EXPECT_TRUE(ReadFile(dir / "two.dts.01.dts") == cores);
  EXPECT_TRUE(ReadFile(dir / "two.dts.02.dts") == Frames({}, kFrames, 500));
  WriteFile(dir / "album.bin", InForm(hd, TestForm::k14le));
  WriteFile(dir / "album.cue", Ascii("FILE \"album.bin\" BINARY\n"
                                     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"));
  const ProgramResult joined = Dtscd({"extract", "--core", "--join", "album.cue"});
  EXPECT_EQ(joined.status, 0) << joined.errors;
  EXPECT_TRUE(ReadFile(dir / "album.dts") == cores);
  EXPECT_NE(joined.errors.find("wrote 2 tracks, 400 frames (716800 bytes, the cores alone: "
                               "400000 bytes of DTS-HD extension substreams left out) of 16be, "
                               "joined, to album.dts"),
            std::string::npos)
      << joined.errors;
  ASSERT_EQ(Dtscd({"extract", "--core", "album.cue"}).status, 0);
  EXPECT_TRUE(Cat({ReadFile(dir / "01.dts"), ReadFile(dir / "02.dts")}) == cores);
  ASSERT_EQ(Dtscd({"extract", "-f", "album.cue"}).status, 0);
  EXPECT_TRUE(Cat({ReadFile(dir / "01.dts"), ReadFile(dir / "02.dts")}) == hd);
}

}  // namespace

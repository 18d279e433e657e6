// The FLAC reader against files that libFLAC's own encoder makes here of samples spelt out in
// the test: the bytes handed out must be those samples as a WAVE file's data holds them.
#include "flac_reader.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "file.h"
#include "flac_in_memory.h"
#include "test_files.h"

namespace {

struct Encoding {
  unsigned bits = 16;
  unsigned channels = 2;
  unsigned blocksize = 4096;
};

// A FLAC file of `samples`, interleaved.
Bytes Encode(const std::vector<std::int32_t>& samples, const Encoding& encoding) {
  FlacInMemory out;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, encoding.channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, encoding.bits);
  FLAC__stream_encoder_set_sample_rate(encoder, 44100);
  FLAC__stream_encoder_set_blocksize(encoder, encoding.blocksize);
  // Blocks past 4608 samples at 44.1 kHz are outside the subset that players must decode.
  FLAC__stream_encoder_set_streamable_subset(encoder, encoding.blocksize <= 4608 ? 1 : 0);
  EXPECT_EQ(out.Init(encoder), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  const auto frames = static_cast<unsigned>(samples.size() / encoding.channels);
  EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, samples.data(), frames));
  EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
  FLAC__stream_encoder_delete(encoder);
  return out.bytes;
}

// STREAMINFO is the first block: "fLaC", a 4-byte block header, then 34 bytes whose last 16 are
// the MD5 signature.
constexpr std::size_t kMd5Offset = 4 + 4 + 18;

std::vector<std::int32_t> Samples(std::size_t count) {
  std::vector<std::int32_t> samples(count);
  const Bytes noise = RandomBytes(count * 2, 7);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(noise[2 * i] | noise[2 * i + 1] << 8);
  }
  samples[0] = -32768;
  samples[1] = 32767;
  return samples;
}

Bytes AsWaveData(const std::vector<std::int32_t>& samples) {
  Bytes out;
  for (std::int32_t s : samples) {
    out.push_back(static_cast<std::uint8_t>(s & 0xFF));
    out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

struct Decoded {
  bool opened = false;
  FlacReader::Error error = FlacReader::Error::kNone;
  Bytes data;
  FlacReader::Md5 md5 = FlacReader::Md5::kUnchecked;
  std::uint64_t declared = 0;
  std::uint32_t channels = 0;
};

// Opens `path`, reads `headLength` bytes as a caller telling its kind would, and decodes the rest
// in pieces of `piece` bytes, the MD5 on a thread of its own where `md5Thread` says so.
Decoded Decode(const std::string& path, std::size_t headLength = 0, std::size_t piece = 10000,
               bool md5Thread = std::thread::hardware_concurrency() > 1) {
  Decoded result;
  File file;
  EXPECT_TRUE(file.Open(path, File::Mode::kRead));
  Bytes head(headLength);
  head.resize(file.Read(head.data(), head.size()));
  FlacReader reader(md5Thread);
  result.opened = reader.Open(file, head);
  result.error = reader.LastError();
  if (!result.opened) return result;
  result.channels = reader.Channels();
  result.declared = reader.DeclaredSampleCount();
  Bytes block(piece);
  for (;;) {
    const std::size_t n = reader.Read(block.data(), block.size());
    result.data.insert(result.data.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < block.size()) break;
  }
  result.error = reader.LastError();
  result.md5 = reader.Md5Result();
  return result;
}

class FlacReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!FlacReader::Available()) GTEST_SKIP() << "this build reads no FLAC (no libFLAC)";
  }
  ScratchDir dir_;
};

TEST_F(FlacReaderTest, GivesTheSamplesAsWaveDataWhateverWasReadBeforeIt) {
  const std::vector<std::int32_t> samples = Samples(2 * 10001);
  const Bytes flac = Encode(samples, {});
  WriteFile(dir_ / "a.flac", flac);
  // Nothing read before; the magic alone; into the first frame; the whole file.
  for (std::size_t head : {std::size_t{0}, std::size_t{4}, std::size_t{100}, flac.size()}) {
    SCOPED_TRACE(head);
    const Decoded decoded = Decode(dir_ / "a.flac", head);
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.error, FlacReader::Error::kNone);
    EXPECT_EQ(decoded.channels, 2u);
    EXPECT_EQ(decoded.data, AsWaveData(samples));
    EXPECT_EQ(decoded.md5, FlacReader::Md5::kMatches);
  }
  // Pieces smaller than a sample, and larger than a block.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1 << 20}}) {
    EXPECT_EQ(Decode(dir_ / "a.flac", 0, piece).data, AsWaveData(samples)) << piece;
  }
}

TEST_F(FlacReaderTest, TellsWhatTheSignatureSaysOfTheSamples) {
  const std::vector<std::int32_t> samples = Samples(2 * 5000);
  std::vector<std::int32_t> flipped = samples;
  flipped[4321] ^= 1;
  const Bytes good = Encode(samples, {});
  // The flipped samples under the signature of the originals: decodable, but not what was
  // encoded.
  Bytes damaged = Encode(flipped, {});
  std::copy_n(good.begin() + kMd5Offset, 16, damaged.begin() + kMd5Offset);
  WriteFile(dir_ / "damaged.flac", damaged);
  const Decoded decoded = Decode(dir_ / "damaged.flac");
  EXPECT_EQ(decoded.data, AsWaveData(flipped));
  EXPECT_EQ(decoded.md5, FlacReader::Md5::kMismatch);

  // An encoder that computed no signature stores zeros.
  Bytes unsigned_ = good;
  std::fill_n(unsigned_.begin() + kMd5Offset, 16, 0);
  WriteFile(dir_ / "unsigned.flac", unsigned_);
  EXPECT_EQ(Decode(dir_ / "unsigned.flac").md5, FlacReader::Md5::kMissing);

  // Cut short: the samples that are there, and a signature that no longer matches them.
  WriteFile(dir_ / "cut.flac",
            Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  const Decoded cut = Decode(dir_ / "cut.flac");
  EXPECT_EQ(cut.declared, 5000u);
  EXPECT_LT(cut.data.size(), 4u * 5000);
  EXPECT_NE(cut.md5, FlacReader::Md5::kMatches);
}

// The signature is checked as well beside the decoding as on one thread, on files far longer than
// the queue of decoded blocks: of stereo blocks, of six channels in blocks that the queue's ring
// cuts in two, and of eight channels in blocks larger than that ring. The right samples match,
// and a sample changed in the last block is found.
TEST_F(FlacReaderTest, TheSignatureIsCheckedOnItsOwnThreadAsOnOne) {
  const struct {
    Encoding encoding;
    std::size_t frames;
  } files[] = {
      {{}, 200000},
      {{.channels = 6, .blocksize = 4095}, 60000},
      {{.channels = 8, .blocksize = 65535}, 70000},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(std::to_string(f.encoding.channels) + " channels");
    const std::vector<std::int32_t> samples = Samples(f.frames * f.encoding.channels);
    std::vector<std::int32_t> changed = samples;
    changed[changed.size() - 5] ^= 0x100;
    const Bytes good = Encode(samples, f.encoding);
    Bytes damaged = Encode(changed, f.encoding);
    std::copy_n(good.begin() + kMd5Offset, 16, damaged.begin() + kMd5Offset);
    WriteFile(dir_ / "good.flac", good);
    WriteFile(dir_ / "damaged.flac", damaged);
    for (const bool md5Thread : {false, true}) {
      SCOPED_TRACE(md5Thread ? "beside the decoding" : "on one thread");
      const Decoded right = Decode(dir_ / "good.flac", 0, 100000, md5Thread);
      EXPECT_TRUE(right.data == AsWaveData(samples));
      EXPECT_EQ(right.md5, FlacReader::Md5::kMatches);
      const Decoded wrong = Decode(dir_ / "damaged.flac", 0, 100000, md5Thread);
      EXPECT_TRUE(wrong.data == AsWaveData(changed));
      EXPECT_EQ(wrong.md5, FlacReader::Md5::kMismatch);
    }
  }
}

TEST_F(FlacReaderTest, RefusesWhatIsNotFlacOf16BitSamples) {
  std::vector<std::int32_t> wide(2 * 1000, 1 << 20);
  WriteFile(dir_ / "24.flac", Encode(wide, {.bits = 24}));
  WriteFile(dir_ / "noise.flac", Cat({Ascii("fLaC"), RandomBytes(5000, 3)}));
  WriteFile(dir_ / "empty.flac", {});
  // The magic and a well-formed metadata block, but no STREAMINFO: nothing says what it holds.
  WriteFile(dir_ / "no-info.flac", Cat({Ascii("fLaC"), Bytes{0x81, 0, 0, 4, 0, 0, 0, 0}}));
  EXPECT_EQ(Decode(dir_ / "24.flac").error, FlacReader::Error::kNot16Bit);
  EXPECT_EQ(Decode(dir_ / "noise.flac").error, FlacReader::Error::kNotFlac);
  EXPECT_EQ(Decode(dir_ / "empty.flac").error, FlacReader::Error::kNotFlac);
  EXPECT_EQ(Decode(dir_ / "no-info.flac").error, FlacReader::Error::kNotFlac);
  EXPECT_FALSE(Decode(dir_ / "noise.flac").opened);
}

TEST(FlacReaderMagic, IsTheFirstFourBytes) {
  EXPECT_TRUE(FlacReader::StartsAsFlac(Ascii("fLaC")));
  EXPECT_FALSE(FlacReader::StartsAsFlac(Ascii("fLa")));
  EXPECT_FALSE(FlacReader::StartsAsFlac(Ascii("RIFF....WAVE")));
}

}  // namespace

// The WavPack reader against files that libwavpack's own encoder makes here of samples spelt out
// in the test: the bytes handed out must be those samples as a WAVE file's data holds them, and
// the MD5 signature must say what the samples are.
#include "wavpack_reader.h"

#include <gtest/gtest.h>
#include <wavpack/wavpack.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "file.h"
#include "md5_sum.h"
#include "test_files.h"

namespace {

using Error = WavpackReader::Error;
using Md5 = WavpackReader::Md5;

struct Encoding {
  int bits = 16;
  bool md5 = true;
  bool lossy = false;     // hybrid without a correction file
  bool wrongMd5 = false;  // stores the signature of other samples
};

int AppendBlock(void* id, void* data, int32_t count) {
  auto& out = *static_cast<Bytes*>(id);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + count);
  return 1;
}

// A WavPack file of `samples` (stereo, interleaved, 44.1 kHz).
Bytes Encode(const std::vector<std::int32_t>& samples, const Encoding& encoding) {
  Bytes out;
  WavpackContext* context = WavpackOpenFileOutput(AppendBlock, &out, nullptr);
  WavpackConfig config{};
  config.bits_per_sample = encoding.bits;
  config.bytes_per_sample = (encoding.bits + 7) / 8;
  config.num_channels = 2;
  config.channel_mask = 3;
  config.sample_rate = 44100;
  config.flags = encoding.md5 ? CONFIG_MD5_CHECKSUM : 0;
  if (encoding.lossy) {
    config.flags |= CONFIG_HYBRID_FLAG;
    config.bitrate = 3.0F;  // bits a sample
  }
  const auto frames = static_cast<std::int64_t>(samples.size() / 2);
  EXPECT_TRUE(WavpackSetConfiguration64(context, &config, frames, nullptr));
  EXPECT_TRUE(WavpackPackInit(context));
  std::vector<std::int32_t> copy = samples;  // the encoder may work on its input
  EXPECT_TRUE(WavpackPackSamples(context, copy.data(), static_cast<uint32_t>(frames)));
  EXPECT_TRUE(WavpackFlushSamples(context));
  if (encoding.md5) {
    Bytes data;
    for (std::int32_t s : samples) {
      const auto value = static_cast<std::uint16_t>(s + (encoding.wrongMd5 ? 1 : 0));
      data.push_back(static_cast<std::uint8_t>(value & 0xFF));
      data.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    Md5Sum hasher;
    hasher.Update(data);
    Md5Sum::Digest digest = hasher.Finish();
    EXPECT_TRUE(WavpackStoreMD5Sum(context, digest.data()));
    EXPECT_TRUE(WavpackFlushSamples(context));
  }
  WavpackCloseFile(context);
  return out;
}

std::vector<std::int32_t> Samples(std::size_t count) {
  std::vector<std::int32_t> samples(count);
  const Bytes noise = RandomBytes(count * 2, 11);
  for (std::size_t i = 0; i < count; ++i) {
    // Noise that is quiet in its low bits, so that the encoder has something to do.
    samples[i] = static_cast<std::int16_t>(noise[2 * i] << 8 | (noise[2 * i + 1] & 0x0F));
  }
  samples[0] = -32768;
  samples[1] = 32767;
  return samples;
}

Bytes WaveData(const std::vector<std::int32_t>& samples) {
  Bytes data;
  for (std::int32_t s : samples) {
    const auto value = static_cast<std::uint16_t>(s);
    data.push_back(static_cast<std::uint8_t>(value & 0xFF));
    data.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return data;
}

class WavpackReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!WavpackReader::Available()) GTEST_SKIP() << "this build reads no WavPack";
  }
  // Opens `bytes` as a file, its first `headSize` bytes read before (as the kind is told).
  bool Open(const Bytes& bytes, std::size_t headSize = 0) {
    file_.Close();
    WriteFile(folder_ / "rip.wv", bytes);
    EXPECT_TRUE(file_.Open(folder_ / "rip.wv", File::Mode::kRead));
    head_.assign(headSize, 0);
    EXPECT_EQ(file_.Read(head_.data(), headSize), headSize);
    return reader_.Open(file_, head_);
  }
  Bytes ReadAll(std::size_t piece) {
    Bytes all;
    Bytes buffer(piece);
    for (;;) {
      const std::size_t n = reader_.Read(buffer.data(), piece);
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (n < piece) return all;
    }
  }

  ScratchDir folder_;
  File file_;
  Bytes head_;
  WavpackReader reader_;
};

TEST_F(WavpackReaderTest, GivesTheSamplesAsWaveDataAndChecksTheSignature) {
  const std::vector<std::int32_t> samples = Samples(2 * 44100 * 2 + 6);  // 2 s and 3 frames
  const Bytes file = Encode(samples, {});
  for (std::size_t head : {std::size_t{0}, std::size_t{5}, std::size_t{100}}) {
    SCOPED_TRACE(head);
    ASSERT_TRUE(Open(file, head)) << static_cast<int>(reader_.LastError());
    EXPECT_EQ(reader_.SampleRate(), 44100u);
    EXPECT_EQ(reader_.Channels(), 2u);
    EXPECT_EQ(reader_.DeclaredSampleCount(), samples.size() / 2);
    EXPECT_EQ(reader_.Md5Result(), Md5::kUnchecked);
    EXPECT_EQ(ReadAll(head == 5 ? 4097 : 1 << 20), WaveData(samples));
    EXPECT_EQ(reader_.LastError(), Error::kNone);
    EXPECT_EQ(reader_.Md5Result(), Md5::kMatches);
    EXPECT_EQ(reader_.DecodeErrors(), 0u);
  }
}

TEST_F(WavpackReaderTest, TellsWhatTheSignatureSaysOfTheSamples) {
  const std::vector<std::int32_t> samples = Samples(44100 * 2);
  ASSERT_TRUE(Open(Encode(samples, {.md5 = false})));
  EXPECT_EQ(ReadAll(1 << 16), WaveData(samples));
  EXPECT_EQ(reader_.Md5Result(), Md5::kMissing);

  ASSERT_TRUE(Open(Encode(samples, {.wrongMd5 = true})));
  EXPECT_EQ(ReadAll(1 << 16), WaveData(samples));
  EXPECT_EQ(reader_.Md5Result(), Md5::kMismatch);
}

// A byte hit in a block: libwavpack's checksum finds it, the samples keep their count.
TEST_F(WavpackReaderTest, CountsADamagedBlock) {
  const std::vector<std::int32_t> samples = Samples(44100 * 2 * 4);
  Bytes file = Encode(samples, {});
  file[file.size() / 2] ^= 0x5A;
  ASSERT_TRUE(Open(file));
  EXPECT_EQ(ReadAll(1 << 16).size(), samples.size() * 2);
  EXPECT_GT(reader_.DecodeErrors(), 0u);
  EXPECT_NE(reader_.Md5Result(), Md5::kMatches);
}

TEST_F(WavpackReaderTest, RefusesWhatIsNotLosslessWavpackOf16BitSamples) {
  const std::vector<std::int32_t> samples = Samples(44100 * 2);
  const struct {
    const char* name;
    Bytes file;
    Error error;
  } cases[] = {
      {"a WAVE file", CdWaveFile(WaveData(samples)), Error::kNotWavpack},
      {"nothing", {}, Error::kNotWavpack},
      {"24 bits", Encode(samples, {.bits = 24, .md5 = false}), Error::kNot16Bit},
      {"hybrid, lossy", Encode(samples, {.md5 = false, .lossy = true}), Error::kLossy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Open(c.file));
    EXPECT_EQ(reader_.LastError(), c.error);
  }
}

TEST(WavpackReaderMagic, IsTheFirstFourBytes) {
  EXPECT_TRUE(WavpackReader::StartsAsWavpack(Cat({Ascii("wvpk"), Le32(0x20)})));
  EXPECT_FALSE(WavpackReader::StartsAsWavpack(Ascii("wvp")));
  EXPECT_FALSE(WavpackReader::StartsAsWavpack(Ascii("fLaC")));
}

}  // namespace

#include "dts_header.h"

#include <array>

namespace dts {

namespace {

// Reads the fields after the sync word, most significant bit first, out of one 64-bit value:
// the parser runs once per frame, even when a check does nothing else with the frame.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 4; i < kCoreHeaderBytes; ++i) bits_ = bits_ << 8 | bytes[i];
  }

  std::uint32_t Take(int bits) {
    left_ -= bits;
    return static_cast<std::uint32_t>(bits_ >> left_) & ((1U << bits) - 1);
  }
  bool Flag() { return Take(1) != 0; }

 private:
  std::uint64_t bits_ = 0;
  int left_ = 8 * (kCoreHeaderBytes - 4);
};

// Hz for each SFREQ code; 0 where the code stands for no frequency.
constexpr std::array<std::uint32_t, 16> kSampleRates = {
    0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};

// Channels before LFE for every AMODE code: the standard ones (0..15), then 0 for the
// user-defined ones (16..63), whose count nothing says. All 64 are spelled out, so that the 6-bit
// code indexes the table without a test that could let it read past the end.
constexpr std::array<int, 64> kChannels = {
    1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
};

HeaderResult Refuse(HeaderError error) { return HeaderResult{std::nullopt, error}; }

}  // namespace

std::string_view Describe(HeaderError error) {
  switch (error) {
    case HeaderError::kTooShort:
      return "too short for a frame header";
    case HeaderError::kNoSync:
      return "no sync word";
    case HeaderError::kBlockCount:
      return "invalid number of sample blocks";
    case HeaderError::kFrameSize:
      return "invalid frame size";
    case HeaderError::kSampleRate:
      return "invalid sample rate code";
    case HeaderError::kLfe:
      return "invalid LFE code";
  }
  return "invalid header";
}

HeaderResult ParseCoreHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kCoreHeaderBytes) return Refuse(HeaderError::kTooShort);
  const std::uint32_t sync = static_cast<std::uint32_t>(bytes[0]) << 24 |
                             static_cast<std::uint32_t>(bytes[1]) << 16 |
                             static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  if (sync != kSyncWord) return Refuse(HeaderError::kNoSync);
  FieldReader r(bytes);

  CoreHeader h;
  h.normalFrame = r.Flag();
  h.deficitSamples = static_cast<int>(r.Take(5));
  h.crcPresent = r.Flag();
  const auto nblks = static_cast<int>(r.Take(7));
  if (nblks < 5) return Refuse(HeaderError::kBlockCount);
  h.blocks = nblks + 1;
  const std::uint32_t fsize = r.Take(14);
  if (fsize < 95) return Refuse(HeaderError::kFrameSize);
  h.frameBytes = fsize + 1;
  h.channelArrangement = static_cast<int>(r.Take(6));
  h.channels = kChannels[static_cast<std::size_t>(h.channelArrangement)];
  h.sampleRate = kSampleRates[r.Take(4)];
  if (h.sampleRate == 0) return Refuse(HeaderError::kSampleRate);
  h.rateCode = static_cast<int>(r.Take(5));
  r.Take(1);  // reserved
  h.dynamicRange = r.Flag();
  h.timeStamp = r.Flag();
  h.auxiliaryData = r.Flag();
  h.hdcd = r.Flag();
  h.extensionId = static_cast<int>(r.Take(3));
  h.extension = r.Flag();
  h.syncInsertion = r.Flag();
  const std::uint32_t lff = r.Take(2);
  if (lff == 3) return Refuse(HeaderError::kLfe);
  h.lfe = lff != 0;
  h.predictorHistory = r.Flag();
  return HeaderResult{h, HeaderError::kNoSync};
}

}  // namespace dts

// The core header parser on arbitrary bytes: it must never read past them, and its answer must be
// what a plain reading of the fields, one bit at a time, gives: the header with every field, or
// the first invalid value's reason.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dts_header.h"
#include "harness.h"

namespace {

// Reads bits from the top of each byte down and moves on with every call. It has no bounds check,
// so the caller must make sure of the length first.
class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint32_t Take(int count) {
    std::uint32_t value = 0;
    // With at_ = 9, the bit comes from byte 1, shifted down by 6.
    for (int i = 0; i < count; ++i, ++at_)
      value = value << 1 | (bytes_[at_ / 8] >> (7 - at_ % 8) & 1U);
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that AddressSanitizer sees any read beyond them.
  const Bytes bytes(data, data + size);
  const dts::HeaderResult result = dts::ParseCoreHeader(bytes);
  if (size < dts::kCoreHeaderBytes) {
    Check(!result.header && result.error == dts::HeaderError::kTooShort, "too short is refused");
    return 0;
  }
  Bits r(bytes);
  // Each Take moves the position, so these reads must stay in the header's field order.
  // Declarators in one declaration are evaluated left to right, which keeps that order.
  const std::uint32_t sync = r.Take(32);
  const std::uint32_t ftype = r.Take(1), shortCount = r.Take(5), cpf = r.Take(1), nblks = r.Take(7),
                      fsize = r.Take(14), amode = r.Take(6), sfreq = r.Take(4), rate = r.Take(5);
  // One bit that is not compared; without this step every later field would be read one bit early.
  r.Take(1);
  const std::uint32_t dynf = r.Take(1), timef = r.Take(1), auxf = r.Take(1), hdcd = r.Take(1),
                      extId = r.Take(3), ext = r.Take(1), aspf = r.Take(1), lff = r.Take(2),
                      hflag = r.Take(1);
  // A 0 marks a code that must be refused; code 13 gives 48000.
  const std::uint32_t rates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                   44100, 0,    0,     12000, 24000, 48000, 0,     0};
  // Covers only codes 0 to 15, while the 6-bit field reaches 63, so check the code before
  // indexing.
  const int channels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

  dts::HeaderError expected = dts::HeaderError::kNoSync;
  bool valid = false;
  // The order matters when several values are bad: nblks 3 together with lff 3 must give
  // kBlockCount, not kLfe.
  if (sync != dts::kSyncWord) {
    expected = dts::HeaderError::kNoSync;
  } else if (nblks < 5) {
    expected = dts::HeaderError::kBlockCount;
  } else if (fsize < 95) {
    expected = dts::HeaderError::kFrameSize;
  } else if (rates[sfreq] == 0) {
    expected = dts::HeaderError::kSampleRate;
  } else if (lff == 3) {
    expected = dts::HeaderError::kLfe;
  } else {
    valid = true;
  }
  Check(result.header.has_value() == valid, "a header exactly when every value is valid");
  if (!valid) {
    Check(result.error == expected, "the first invalid value is the reason");
    return 0;
  }
  const dts::CoreHeader& h = *result.header;
  Check(h.normalFrame == (ftype == 1) && h.deficitSamples == static_cast<int>(shortCount) &&
            h.crcPresent == (cpf == 1),
        "FTYPE, SHORT, CPF");
  // The field holds one less than the count: 15 means 16 blocks, or 512 samples.
  Check(h.blocks == static_cast<int>(nblks) + 1 && h.SamplesPerFrame() == 32 * h.blocks, "NBLKS");
  // Also stored less one, so the smallest accepted value, 95, means 96 bytes.
  Check(h.frameBytes == fsize + 1 && h.frameBytes >= 96 && h.frameBytes <= dts::kMaxFrameBytes,
        "FSIZE");
  Check(h.channelArrangement == static_cast<int>(amode) &&
            h.channels == (amode < 16 ? channels[amode] : 0),
        "AMODE");
  Check(h.sampleRate == rates[sfreq] && h.rateCode == static_cast<int>(rate), "SFREQ, RATE");
  Check(h.dynamicRange == (dynf == 1) && h.timeStamp == (timef == 1) &&
            h.auxiliaryData == (auxf == 1) && h.hdcd == (hdcd == 1),
        "DYNF, TIMEF, AUXF, HDCD");
  Check(h.extensionId == static_cast<int>(extId) && h.extension == (ext == 1) &&
            h.syncInsertion == (aspf == 1),
        "EXT_AUDIO_ID, EXT_AUDIO, ASPF");
  Check(h.lfe == (lff != 0) && h.predictorHistory == (hflag == 1), "LFF, HFLAG");
  // An arrangement without a known channel count stays at 0 in total even with an LFE channel;
  // code 9 with LFE gives 5 + 1 = 6.
  Check(h.TotalChannels() == (h.channels == 0 ? 0 : h.channels + (h.lfe ? 1 : 0)), "channels");
  return 0;
}

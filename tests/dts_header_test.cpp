#include "dts_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dts_form.h"
#include "dts_frames.h"
#include "dts_header_cache.h"

namespace {

using dts::CoreHeader;
using dts::HeaderError;
using dts::ParseCoreHeader;

// The header of a frame with `fields`: only its first bytes, which is all the parser reads.
Bytes Header(const FrameFields& fields) {
  Bytes frame = MakeFrame(fields, 1);
  frame.resize(dts::kCoreHeaderBytes);
  return frame;
}

CoreHeader Parsed(const FrameFields& fields) {
  const dts::HeaderResult result = ParseCoreHeader(Header(fields));
  EXPECT_TRUE(result.header.has_value()) << dts::Describe(result.error);
  return result.header.value_or(CoreHeader{});
}

TEST(DtsHeader, ACdFrame) {
  const CoreHeader h = Parsed(FrameFields{});
  EXPECT_TRUE(h.normalFrame);
  EXPECT_EQ(h.deficitSamples, 31);
  EXPECT_FALSE(h.crcPresent);
  EXPECT_EQ(h.blocks, 16);
  EXPECT_EQ(h.SamplesPerFrame(), 512);
  EXPECT_EQ(h.frameBytes, 1792u);
  EXPECT_EQ(h.channelArrangement, 2);
  EXPECT_EQ(h.channels, 2);
  EXPECT_FALSE(h.lfe);
  EXPECT_EQ(h.TotalChannels(), 2);
  EXPECT_EQ(h.sampleRate, 44100u);
  EXPECT_EQ(h.rateCode, 19);
  EXPECT_FALSE(h.dynamicRange || h.timeStamp || h.auxiliaryData || h.hdcd || h.extension ||
               h.syncInsertion || h.predictorHistory);
  EXPECT_EQ(h.extensionId, 0);
}

// Each field set on its own, at its limits, lands in its own member and nowhere else.
TEST(DtsHeader, EveryFieldIsDecoded) {
  struct Case {
    const char* what;
    FrameFields fields;
    bool (*holds)(const CoreHeader&);
  };
  const std::vector<Case> cases = {
      {"FTYPE 0", {.ftype = 0}, [](const CoreHeader& h) { return !h.normalFrame; }},
      {"SHORT 0", {.shortCount = 0}, [](const CoreHeader& h) { return h.deficitSamples == 0; }},
      {"SHORT 17", {.shortCount = 17}, [](const CoreHeader& h) { return h.deficitSamples == 17; }},
      {"CPF", {.cpf = 1}, [](const CoreHeader& h) { return h.crcPresent; }},
      {"NBLKS 5", {.nblks = 5}, [](const CoreHeader& h) { return h.SamplesPerFrame() == 192; }},
      {"NBLKS 31", {.nblks = 31}, [](const CoreHeader& h) { return h.SamplesPerFrame() == 1024; }},
      {"NBLKS 127", {.nblks = 127}, [](const CoreHeader& h) { return h.blocks == 128; }},
      {"FSIZE 95", {.fsize = 95}, [](const CoreHeader& h) { return h.frameBytes == 96; }},
      {"FSIZE 2047", {.fsize = 2047}, [](const CoreHeader& h) { return h.frameBytes == 2048; }},
      {"FSIZE 16383", {.fsize = 16383}, [](const CoreHeader& h) { return h.frameBytes == 16384; }},
      {"RATE 0", {.rate = 0}, [](const CoreHeader& h) { return h.rateCode == 0; }},
      {"RATE 31", {.rate = 31}, [](const CoreHeader& h) { return h.rateCode == 31; }},
      {"DYNF", {.dynf = 1}, [](const CoreHeader& h) { return h.dynamicRange; }},
      {"TIMEF", {.timef = 1}, [](const CoreHeader& h) { return h.timeStamp; }},
      {"AUXF", {.auxf = 1}, [](const CoreHeader& h) { return h.auxiliaryData; }},
      {"HDCD", {.hdcd = 1}, [](const CoreHeader& h) { return h.hdcd; }},
      {"EXT_AUDIO_ID 5", {.extAudioId = 5}, [](const CoreHeader& h) { return h.extensionId == 5; }},
      {"EXT_AUDIO_ID 7", {.extAudioId = 7}, [](const CoreHeader& h) { return h.extensionId == 7; }},
      {"EXT_AUDIO", {.extAudio = 1}, [](const CoreHeader& h) { return h.extension; }},
      {"ASPF", {.aspf = 1}, [](const CoreHeader& h) { return h.syncInsertion; }},
      {"LFF 1", {.lff = 1}, [](const CoreHeader& h) { return h.lfe && h.TotalChannels() == 3; }},
      {"LFF 2", {.lff = 2}, [](const CoreHeader& h) { return h.lfe && h.TotalChannels() == 3; }},
      {"HFLAG", {.hflag = 1}, [](const CoreHeader& h) { return h.predictorHistory; }},
  };
  // Which members a case may change: compared field by field against the defaults.
  const CoreHeader base = Parsed(FrameFields{});
  for (const Case& c : cases) {
    const CoreHeader h = Parsed(c.fields);
    EXPECT_TRUE(c.holds(h)) << c.what;
    const bool differs[] = {h.normalFrame != base.normalFrame,
                            h.deficitSamples != base.deficitSamples,
                            h.crcPresent != base.crcPresent,
                            h.blocks != base.blocks,
                            h.frameBytes != base.frameBytes,
                            h.rateCode != base.rateCode,
                            h.dynamicRange != base.dynamicRange,
                            h.timeStamp != base.timeStamp,
                            h.auxiliaryData != base.auxiliaryData,
                            h.hdcd != base.hdcd,
                            h.extensionId != base.extensionId,
                            h.extension != base.extension,
                            h.syncInsertion != base.syncInsertion,
                            h.lfe != base.lfe,
                            h.predictorHistory != base.predictorHistory};
    const auto changed = std::count(std::begin(differs), std::end(differs), true);
    EXPECT_EQ(changed, 1) << c.what;
    EXPECT_EQ(h.sampleRate, 44100u) << c.what;
    EXPECT_EQ(h.channels, 2) << c.what;
  }
}

TEST(DtsHeader, EverySampleRateCode) {
  const std::uint32_t rates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                   44100, 0,    0,     12000, 24000, 48000, 0,     0};
  for (int code = 0; code < 16; ++code) {
    const dts::HeaderResult result = ParseCoreHeader(Header({.sfreq = code}));
    if (rates[code] == 0) {
      EXPECT_FALSE(result.header) << code;
      EXPECT_EQ(result.error, HeaderError::kSampleRate) << code;
    } else {
      ASSERT_TRUE(result.header) << code;
      EXPECT_EQ(result.header->sampleRate, rates[code]) << code;
    }
  }
}

// Every arrangement is taken: the standard ones with their channel count, the user-defined ones
// (16..63) with none, since nothing says how many they have.
TEST(DtsHeader, EveryChannelArrangement) {
  const int channels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
  for (int amode = 0; amode < 64; ++amode) {
    for (int lff : {0, 1}) {
      const CoreHeader h = Parsed({.amode = amode, .lff = lff});
      EXPECT_EQ(h.channelArrangement, amode);
      const int expected = amode < 16 ? channels[amode] : 0;
      EXPECT_EQ(h.channels, expected) << amode;
      EXPECT_EQ(h.TotalChannels(), expected == 0 ? 0 : expected + lff) << amode << " " << lff;
    }
  }
  EXPECT_EQ(Parsed({.amode = 9, .lff = 2}).TotalChannels(), 6);  // 5.1
}

TEST(DtsHeader, InvalidValuesAreRefusedWithTheirReason) {
  struct Case {
    FrameFields fields;
    HeaderError error;
  };
  const std::vector<Case> cases = {
      {{.nblks = 0}, HeaderError::kBlockCount},
      {{.nblks = 4}, HeaderError::kBlockCount},
      {{.fsize = 0}, HeaderError::kFrameSize},
      {{.fsize = 94}, HeaderError::kFrameSize},
      {{.sfreq = 0}, HeaderError::kSampleRate},
      {{.sfreq = 15}, HeaderError::kSampleRate},
      {{.lff = 3}, HeaderError::kLfe},
      // With several invalid values, the first in stream order is the one named.
      {{.nblks = 1, .fsize = 1, .lff = 3}, HeaderError::kBlockCount},
      {{.fsize = 50, .sfreq = 4}, HeaderError::kFrameSize},
  };
  for (const Case& c : cases) {
    const dts::HeaderResult result = ParseCoreHeader(Header(c.fields));
    EXPECT_FALSE(result.header) << dts::Describe(c.error);
    EXPECT_EQ(result.error, c.error) << dts::Describe(result.error);
  }
}

TEST(DtsHeader, TooShortOrNoSync) {
  const Bytes header = Header(FrameFields{});
  for (std::size_t size = 0; size < dts::kCoreHeaderBytes; ++size) {
    const dts::HeaderResult result = ParseCoreHeader({header.data(), size});
    EXPECT_FALSE(result.header);
    EXPECT_EQ(result.error, HeaderError::kTooShort) << size;
  }
  for (std::size_t bit = 0; bit < 32; ++bit) {  // any bit of the sync word wrong
    Bytes damaged = header;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
    const dts::HeaderResult result = ParseCoreHeader(damaged);
    EXPECT_FALSE(result.header);
    EXPECT_EQ(result.error, HeaderError::kNoSync) << bit;
  }
  // The sync word of another form is not this one's.
  const Bytes forms[] = {
      {0xFE, 0x7F, 0x01, 0x80}, {0x1F, 0xFF, 0xE8, 0x00}, {0xFF, 0x1F, 0x00, 0xE8}};
  for (Bytes other : forms) {
    other.resize(dts::kCoreHeaderBytes, 0xFF);
    EXPECT_EQ(ParseCoreHeader(other).error, HeaderError::kNoSync);
  }
}

TEST(DtsHeader, EachReasonHasItsOwnWords) {
  std::set<std::string> seen;
  for (HeaderError error : {HeaderError::kTooShort, HeaderError::kNoSync, HeaderError::kBlockCount,
                            HeaderError::kFrameSize, HeaderError::kSampleRate, HeaderError::kLfe}) {
    const std::string words(dts::Describe(error));
    EXPECT_FALSE(words.empty());
    EXPECT_TRUE(seen.insert(words).second) << words;
  }
}

// The cache gives what the header's own bits say, also where the input ends within 16 bytes of
// the header, so that fewer bytes than a key's are at hand: two headers that differ, read there
// in turn at the same bit, are each read as they are.
TEST(DtsHeaderCache, HeadersAtTheEndOfTheInputAreReadByTheirOwnBytes) {
  const std::array<std::pair<dts::Form, TestForm>, 2> forms = {
      {{dts::Form::k16be, TestForm::k16be}, {dts::Form::k14le, TestForm::k14le}}};
  for (const auto& [form, testForm] : forms) {
    const Bytes a = InForm(MakeFrame(FrameFields{.fsize = 1791}, 1), testForm);
    const Bytes b = InForm(MakeFrame(FrameFields{.fsize = 1023}, 2), testForm);
    const auto span = static_cast<std::size_t>(dts::detail::HeaderSpan(form, 0));
    ASSERT_LT(span, 16u);
    dts::detail::HeaderCache cache;
    for (const Bytes* header : {&a, &b, &a}) {
      const dts::HeaderResult& got = cache.At(form, header->data(), span, 0);
      ASSERT_TRUE(got.header.has_value());
      EXPECT_EQ(got.header->frameBytes, header == &a ? 1792u : 1024u) << dts::FormName(form);
    }
  }
}

}  // namespace

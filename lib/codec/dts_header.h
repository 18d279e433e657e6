// The DTS core frame header, parsed from bytes: no files, no printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dts {

// The sync word that starts every core frame, as the 16be form holds it.
inline constexpr std::uint32_t kSyncWord = 0x7FFE8001;

// Bytes of the 16be form that ParseCoreHeader reads: the sync word and every field up to and
// including HFLAG.
inline constexpr std::size_t kCoreHeaderBytes = 11;

// The largest frame the header can describe, in bytes of the 16be form.
inline constexpr std::uint32_t kMaxFrameBytes = 16384;

struct CoreHeader {
  bool normalFrame = true;        // FTYPE: false for a termination frame
  int deficitSamples = 31;        // SHORT
  bool crcPresent = false;        // CPF
  int blocks = 0;                 // NBLKS + 1, 6..128: blocks of 32 samples
  std::uint32_t frameBytes = 0;   // FSIZE + 1, 96..16384: bytes of the 16be form
  int channelArrangement = 0;     // AMODE
  int channels = 0;               // before the LFE channel; 0 for a user-defined arrangement
  bool lfe = false;               // LFF is 1 or 2
  std::uint32_t sampleRate = 0;   // Hz
  int rateCode = 0;               // RATE: the nominal rate, informative only
  bool dynamicRange = false;      // DYNF
  bool timeStamp = false;         // TIMEF
  bool auxiliaryData = false;     // AUXF
  bool hdcd = false;              // HDCD
  int extensionId = 0;            // EXT_AUDIO_ID
  bool extension = false;         // EXT_AUDIO
  bool syncInsertion = false;     // ASPF
  bool predictorHistory = false;  // HFLAG

  bool operator==(const CoreHeader&) const = default;

  int SamplesPerFrame() const { return blocks * 32; }
  // Channels with the LFE channel counted; 0 when the arrangement is user defined.
  int TotalChannels() const { return channels == 0 ? 0 : channels + (lfe ? 1 : 0); }
};

// Why bytes are not a core frame header.
enum class HeaderError {
  kTooShort,    // fewer than kCoreHeaderBytes bytes
  kNoSync,      // the first four bytes are not the sync word
  kBlockCount,  // NBLKS 0..4
  kFrameSize,   // FSIZE 0..94
  kSampleRate,  // an SFREQ code that stands for no frequency
  kLfe,         // LFF 3
};

// Short words for a report ("invalid sample rate code", ...).
std::string_view Describe(HeaderError error);

// Either a header or the reason there is none; never a half-filled header.
struct HeaderResult {
  std::optional<CoreHeader> header;
  HeaderError error = HeaderError::kNoSync;  // meaningful only without a header
};

// Parses the core frame header at the start of `bytes`, in the 16be form. Values the standard
// marks invalid are refused with their reason, not guessed.
HeaderResult ParseCoreHeader(std::span<const std::uint8_t> bytes);

}  // namespace dts

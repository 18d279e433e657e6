// DTS frames carried in IEC 61937 bursts, the form S/PDIF gives compressed audio (DVD players,
// sound cards, `ffmpeg -f spdif`): found in bytes and handed back in the 16be form. No files, no
// printing; bytes come in pieces of any size, so a capture of any length is read in bounded
// memory.
//
// A burst is four 16-bit words of preamble, Pa 0xF872 and Pb 0x4E1F (the sync), Pc (the burst
// info: the data type in bits 0..4, an error flag in bit 7, bits 8..12 for the data type, the
// bitstream number in bits 13..15) and Pd (for DTS the payload's length in bits), then the
// payload in 16-bit words, then zeros up to the burst's repetition period. DTS types I, II and III
// (data types 11, 12 and 13) carry frames of 512, 1024 and 2048 samples, with a period of four
// bytes a sample (the stereo 16-bit frames of S/PDIF). The words are stored little-endian (a
// capture's samples, ffmpeg's default) or big-endian; a payload's words are the frame's 16be
// words stored the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "dts_header.h"

namespace dts {

// How the 16-bit words of a capture are stored.
enum class WordOrder {
  kLittle,  // 72 F8 1F 4E: a capture's samples, ffmpeg's default
  kBig,     // F8 72 4E 1F
};

inline constexpr std::size_t kBurstPreambleBytes = 8;

// The data types of DTS type I, II and III.
inline constexpr int kBurstTypeDts1 = 11;  // 512 samples a frame
inline constexpr int kBurstTypeDts2 = 12;  // 1024
inline constexpr int kBurstTypeDts3 = 13;  // 2048

// Samples a frame of a DTS data type carries (11..13), and so the repetition period in bytes is
// four times that.
constexpr int BurstSamples(int dataType) { return 512 << (dataType - kBurstTypeDts1); }

// One DTS frame found in a burst.
struct DtsBurst {
  std::uint64_t offset = 0;  // of Pa's first byte, counted from the first byte pushed
  // Bytes from `offset` to the end of the payload's last word (the preamble and the payload,
  // without the zeros after it).
  std::uint64_t length = 0;
  WordOrder order = WordOrder::kLittle;
  int dataType = kBurstTypeDts1;  // Pc bits 0..4
  bool errorFlag = false;         // Pc bit 7: the sender marks the payload as holding errors
  int typeInfo = 0;               // Pc bits 8..12
  int bitstreamNumber = 0;        // Pc bits 13..15
  std::uint32_t payloadBits = 0;  // Pd
  CoreHeader header;              // the frame's, as ParseCoreHeader reads it
  // The frame in the 16be form (header.frameBytes bytes from the start of the payload, its words
  // in the big-endian order): what the stream held before it was sent. A payload may hold more
  // than the frame (the pad byte of a frame of an odd size, an extension after the core), which
  // payloadBits tells. Valid only during the call that receives it; empty from a scanner that
  // was told not to convert.
  std::span<const std::uint8_t> frame;
};

// A stretch of input outside every DTS burst: the zeros that fill a burst's period, bytes
// before the first burst or after the last, a burst of another kind (AC-3, a pause) or one
// that is damaged.
struct BurstGap {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool allZero = false;  // every byte of the stretch is 0
};

class BurstSink {
 public:
  virtual ~BurstSink() = default;
  virtual void OnBurst(const DtsBurst& burst) = 0;
  virtual void OnGap(const BurstGap& gap) = 0;
};

// Finds the bursts at any byte offset, in either word order (each burst is read in its own). A
// preamble is taken for a DTS burst only when its data type is 11, 12 or 13, the preamble and
// payload fit in the type's period, and the payload starts with a valid core header whose
// frame holds the type's samples and fits in the payload (so a payload in a 14-bit form is not
// read); anything else is passed over, a byte at a time, into a gap. After a burst, the search goes
// on right after its payload (not at the next period: a capture may have lost bytes).
//
// Bursts and gaps reach the sink in input order, and together they cover every byte pushed
// exactly once. The bytes are read where they were pushed; what a push ends in the midst of (a
// burst cut short, at most a type III period) is held back for the next, so memory stays bounded
// whatever the input. The search passes over a burst's payload as the scanner passes over a
// frame, and looks for the next preamble's sync words several bytes at a time.
class BurstScanner {
 public:
  // `convert`: whether the sink needs each burst's frame (DtsBurst::frame); a check needs only
  // its header, and a burst's payload is then never read past it.
  explicit BurstScanner(BurstSink& sink, bool convert = true);
  BurstScanner(const BurstScanner&) = delete;
  BurstScanner& operator=(const BurstScanner&) = delete;
  ~BurstScanner();

  // The next bytes of the input, in order, in pieces of any size (empty ones included).
  void Push(std::span<const std::uint8_t> bytes);
  // The input has ended: what is still held back goes to the sink (a burst cut short by the
  // end is a gap). Push must not follow.
  void Finish();

  // DTS bursts found so far.
  std::uint64_t BurstCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dts

// DTS frames and streams for tests, built bit by bit from the fields of the core header, and the
// four forms a stream takes, worked out one bit at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "test_files.h"

// The fields of a core frame header, as raw codes. The defaults make a valid frame of the kind a
// DTS-CD carries: 512 samples in 1792 bytes, stereo, 44100 Hz.
struct FrameFields {
  int ftype = 1;
  int shortCount = 31;
  int cpf = 0;
  int nblks = 15;    // 16 blocks of 32 samples
  int fsize = 1791;  // 1792 bytes
  int amode = 2;     // L+R
  int sfreq = 8;     // 44100 Hz
  int rate = 19;
  int lff = 0;
  // The one-bit flags and the extension's kind, all 0 unless a test sets them.
  int dynf = 0;
  int timef = 0;
  int auxf = 0;
  int hdcd = 0;
  int extAudioId = 0;
  int extAudio = 0;
  int aspf = 0;
  int hflag = 0;
};

// A whole frame in the 16be form: the header with `fields`, then pseudo-random bytes from `seed`
// up to FSIZE + 1 bytes in all (never fewer than the header itself).
Bytes MakeFrame(const FrameFields& fields, std::uint32_t seed);

// `count` frames of `fields`, back to back, each with its own payload.
Bytes MakeStream(const FrameFields& fields, int count, std::uint32_t seed);

// The fields of a DTS-HD extension substream's header, as raw codes (the sizes as bytes, not
// minus one), and the substream's size in all. The defaults make a substream of 1000 bytes with the
// short sizes, as one after each core frame of a Blu-ray track.
struct SubstreamFields {
  int userBits = 0;
  int index = 0;
  int longSizes = 0;  // bHeaderSizeType: 12- and 20-bit sizes, not 8- and 16-bit
  int headerBytes = 16;
  int bytes = 1000;
};

// A whole extension substream: its sync word (64 58 20 25), the header fields, then pseudo-random
// bytes from `seed` up to `bytes` bytes in all (never fewer than the fields themselves).
Bytes MakeSubstream(const SubstreamFields& fields, std::uint32_t seed);

// `count` core frames of `fields`, each followed by a substream of `substream` (a DTS-HD stream).
Bytes MakeHdStream(const FrameFields& fields, const SubstreamFields& substream, int count,
                   std::uint32_t seed);

enum class TestForm { k16be, k16le, k14be, k14le };

// `stream` (16be) in `form`. A 16-bit form of an odd length keeps its last byte as it is; a
// 14-bit form carries every bit, the last word filled up with zero bits.
Bytes InForm(const Bytes& stream, TestForm form);

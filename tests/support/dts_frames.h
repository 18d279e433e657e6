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

enum class TestForm { k16be, k16le, k14be, k14le };

// `stream` (16be) in `form`. A 16-bit form of an odd length keeps its last byte as it is; a
// 14-bit form carries every bit, the last word filled up with zero bits.
Bytes InForm(const Bytes& stream, TestForm form);

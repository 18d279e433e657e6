// Reads the samples of a WavPack file (.wv) through libwavpack and hands them out as the bytes
// that a WAVE file's data chunk would hold (16-bit little-endian values, channels interleaved),
// so that whatever reads a WAVE rip reads a WavPack rip of it the same way. The file is read
// forward only, through a byte source (a file, or memory), so a pipe is read like a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "byte_source.h"

class WavpackReader {
 public:
  enum class Error {
    kNone,
    kNotBuilt,    // this build has no libwavpack
    kRead,        // the file could not be read (its source's Error() says why)
    kNotWavpack,  // no WavPack stream, or its first block cannot be read
    kNot16Bit,    // samples of another width than 16 bits, or floating point
    kLossy,       // a hybrid file without its correction file: not the samples encoded
    kDecode,      // decoding stopped for good
  };
  // What the MD5 signature that `wavpack -m` stores of the samples says of the samples decoded.
  enum class Md5 {
    kUnchecked,  // the end has not been reached (or decoding failed)
    kMatches,
    kMismatch,  // the file is not what was encoded
    kMissing,   // the encoder stored none
  };

  WavpackReader();
  WavpackReader(const WavpackReader&) = delete;
  WavpackReader& operator=(const WavpackReader&) = delete;
  virtual ~WavpackReader();

  // Whether this build reads WavPack at all.
  static bool Available();
  // True when `bytes` begin as a WavPack file does ("wvpk", the first block's header).
  static bool StartsAsWavpack(std::span<const std::uint8_t> bytes);

  // Starts on `file`, open for reading, whose first bytes `head` were already read from it (to
  // tell its kind): those are decoded first, so nothing is read twice. `head` must stay valid
  // until the reader is done with it (Close(), or the next Open()). Reads the first block's
  // header; false with LastError() when the file cannot be read as lossless WavPack of 16-bit
  // samples. A file cut short inside its first block opens, and holds no samples, where the
  // block's header says all the rest does (how many samples, their rate, mono or stereo).
  bool Open(ByteSource& file, std::span<const std::uint8_t> head);

  // Up to `count` bytes of the samples. Short only at the end of the samples or after an error;
  // LastError() tells them apart.
  std::size_t Read(std::uint8_t* destination, std::size_t count);

  Error LastError() const;
  // Blocks that libwavpack found damaged (a bad checksum) and replaced with silence: damage that
  // the samples handed out do not show.
  std::uint64_t DecodeErrors() const;
  // Once Read() has returned short at the end of the samples, what the MD5 signature says: of a
  // file cut short without damage, kUnchecked.
  Md5 Md5Result() const;

  std::uint32_t SampleRate() const;
  std::uint32_t Channels() const;
  // Samples of one channel that the first block declares; 0 when it does not say (a file
  // written to a pipe).
  std::uint64_t DeclaredSampleCount() const;

  // Ends decoding and frees libwavpack's state.
  void Close();

  // The text of the "cuesheet" tag (APEv2, the name in any case: `wavpack -w "cuesheet=@x.cue"`
  // and foobar2000 write the sheet's text there) of the WavPack file at `path`, which must be a
  // regular file: tags stand at a file's end, so they are read by seeking there, before the
  // samples (a pipe's tags cannot be had before its samples). Empty without one, or where the
  // file cannot be read.
  static std::string CueSheetTagOf(const std::string& path);

  // Everything of one file; declared here so that libwavpack's callbacks can reach it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// A file as dtscd reads it: a WAVE file (its data chunk, through the WAVE reader), a FLAC file
// (its samples decoded, the bytes a WAVE file's data would hold) or a stream file (all its
// bytes), told apart by content, never by the name's suffix. "-" is standard input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "aligned_buffer.h"
#include "file.h"
#include "flac_reader.h"
#include "stream_finder.h"
#include "wave_format.h"
#include "wave_reader.h"

class InputFile {
 public:
  enum class Kind { kStream, kWave, kFlac };
  enum class OpenError {
    kNone,
    kCannotOpen,  // the system refused to open it
    kCannotRead,  // reading its first bytes failed
    kBadWave,     // it starts as a WAVE file, but the reader does not accept it
    kNoFlac,      // a FLAC file, and this build reads none
    kBadFlac,     // it starts as a FLAC file, but cannot be read as one of 16-bit samples
  };

  // Opens `path`, once: a file, a pipe or a device alike. False with the reason in LastError()
  // when it cannot be read as either kind.
  bool Open(const std::string& path);

  Kind kind() const { return kind_; }
  OpenError LastError() const { return error_; }
  // The system's error of the failure that Open() or Scan() met (kCannotOpen, kCannotRead, or a
  // failed Scan()), for platform::ErrorText().
  int SystemError() const { return systemError_; }
  // The format record (WAVE files; for a FLAC file, the one its STREAMINFO amounts to).
  const WaveFormat& Format() const { return kind_ == Kind::kFlac ? flacFormat_ : wave_.Format(); }
  // The data chunk's size as its header declares it (WAVE files only).
  std::uint64_t DeclaredDataSize() const { return wave_.DeclaredDataSize(); }
  // Where the bytes handed to the scanner start in the file: the data's first byte for a WAVE
  // file, 0 for a stream file and for the decoded samples of a FLAC file.
  std::uint64_t BaseOffset() const { return kind_ == Kind::kWave ? wave_.DataOffset() : 0; }
  // A FLAC file's reader, for what it tells once the samples are read (its MD5 check).
  const FlacReader& Flac() const { return flac_; }
  // After a failed Scan() of a FLAC file: whether its decoding failed (the file's bytes were
  // read, but are no FLAC stream from some point on) rather than reading it.
  bool DecodeFailed() const { return flacFailed_; }
  // After a failed Scan() of a WAVE file whose data came first: no fmt chunk followed it.
  bool FormatMissing() const { return formatMissing_; }
  // A WAVE file's reader, for the layout of its header (its form, its sizes, its chunks' order).
  const WaveReader& Wave() const { return wave_; }
  // The bytes of a WAVE file's data that Scan() read.
  std::uint64_t DataRead() const { return dataRead_; }

  // For a stream file: swap the bytes of each 16-bit value as they are read, so that samples
  // stored big-endian (a cue sheet's MOTOROLA image) reach the scanner as a WAVE file holds
  // them. Holds until it is set again.
  void SwapBytePairs(bool swap) { swapPairs_ = swap; }

  // Pushes every byte (of the data, for a WAVE file) through `scanner` and finishes it, unless
  // `stop` says true after a piece, when it stops at once. False when reading failed.
  bool Scan(StreamFinder& scanner, const std::function<bool()>& stop);

 private:
  // Starts the FLAC reader on the file opened (Open()'s part for a FLAC file).
  bool OpenFlac();
  // Push every byte of a stream file, or the data of a WAVE file, until the end, a failure, or
  // `stop` says true.
  void PushStream(StreamFinder& scanner, const std::function<bool()>& stop);
  void PushWaveData(StreamFinder& scanner, const std::function<bool()>& stop);
  void PushFlacSamples(StreamFinder& scanner, const std::function<bool()>& stop);
  // Whether the FLAC reader stopped on a failure of its own (not the file's).
  bool flacFailed_ = false;
  bool formatMissing_ = false;
  bool swapPairs_ = false;
  std::uint64_t dataRead_ = 0;

  Kind kind_ = Kind::kStream;
  OpenError error_ = OpenError::kNone;
  int systemError_ = 0;
  // The input itself, whichever its kind; a WAVE file is read from it through wave_.
  // Blocks of 256 KiB, which stay in the CPU's cache between the system's copy and the scan: a
  // check of a 16 MiB file took 1.3 times as long with blocks of 1 MiB, and at 512 MiB the two
  // are alike.
  File stream_{256 * 1024};
  WaveReader wave_;
  FlacReader flac_;
  WaveFormat flacFormat_;
  // For a FLAC file's decoded samples.
  AlignedBuffer buffer_;
};

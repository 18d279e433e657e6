// A file as dtscd reads it: a WAVE file (its data chunk, through the WAVE reader) or a stream
// file (all its bytes), told apart by content, never by the name's suffix.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "aligned_buffer.h"
#include "dts_scanner.h"
#include "file.h"
#include "wave_format.h"
#include "wave_reader.h"

class InputFile {
 public:
  enum class Kind { kStream, kWave };
  enum class OpenError {
    kNone,
    kCannotOpen,  // the system refused to open it
    kCannotRead,  // reading its first bytes failed
    kBadWave,     // it starts as a WAVE file, but the reader does not accept it
  };

  // Opens `path`, once: a file, a pipe or a device alike. False with the reason in LastError()
  // when it cannot be read as either kind.
  bool Open(const std::string& path);

  Kind kind() const { return kind_; }
  OpenError LastError() const { return error_; }
  // The system's error of the failure that Open() or Scan() met (kCannotOpen, kCannotRead, or a
  // failed Scan()), for platform::ErrorText().
  int SystemError() const { return systemError_; }
  // The format record (WAVE files only).
  const WaveFormat& Format() const { return wave_.Format(); }
  // The data chunk's size as its header declares it (WAVE files only).
  std::uint64_t DeclaredDataSize() const { return wave_.DeclaredDataSize(); }
  // Where the bytes handed to the scanner start in the file: the data's first byte for a WAVE
  // file, 0 for a stream file.
  std::uint64_t BaseOffset() const { return kind_ == Kind::kWave ? wave_.DataOffset() : 0; }

  // Pushes every byte (of the data, for a WAVE file) through `scanner` and finishes it, unless
  // `stop` says true after a piece, when it stops at once. False when reading failed.
  bool Scan(dts::Scanner& scanner, const std::function<bool()>& stop);

 private:
  // Push every byte of a stream file, or the data of a WAVE file, until the end, a failure, or
  // `stop` says true.
  void PushStream(dts::Scanner& scanner, const std::function<bool()>& stop);
  void PushWaveData(dts::Scanner& scanner, const std::function<bool()>& stop);

  Kind kind_ = Kind::kStream;
  OpenError error_ = OpenError::kNone;
  int systemError_ = 0;
  // The input itself, whichever its kind; a WAVE file is read from it through wave_.
  File stream_;
  WaveReader wave_;
  // For a piece of WAVE data that straddles the end of the file's buffer, copied here to be
  // scanned in one piece (a WAVE file only).
  AlignedBuffer buffer_;
};

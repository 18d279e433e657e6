// Opens a WAVE file and hands out the bytes of its data chunk.
#pragma once

#include <cstdint>
#include <string>

#include "riff.h"
#include "wave_format.h"

class WaveReader {
 public:
  WaveReader() = default;
  WaveReader(const WaveReader&) = delete;
  WaveReader& operator=(const WaveReader&) = delete;
  virtual ~WaveReader() { Close(); }

  // Opens `path` and positions it at the first byte of the data. The file must hold a "RIFF"
  // chunk of form "WAVE" with a "fmt " chunk and, after it, a "data" chunk; other chunks are
  // skipped. The format record is read (at most 18 bytes) but not examined. False otherwise, and
  // the reader is then closed; ReadFailed() tells a failing file from one we do not accept.
  bool Open(const std::string& path);

  // Reads up to `count` bytes of the data. Returns the count read (0 at the end of the data),
  // or -1 on an error. The data ends at the size the data chunk declares, or at the end of the
  // file if that comes first, so chunks after the data never enter the stream.
  int Read(void* buffer, int count);

  // Like Read() into `fallback`, for data taken as 16-bit samples: where the bytes are buffered
  // in one piece and aligned for samples, points `samples` at them there and copies nothing;
  // otherwise reads them into `fallback` and points `samples` at that. Returns what Read() would.
  int ReadSamples(int count, std::int16_t* fallback, std::int16_t*& samples);

  // Closes the file. Returns 0 (also when none is open).
  int Close();

  // True when opening or reading failed because the file could not be read.
  bool ReadFailed() const { return file_.Failed(); }

  const WaveFormat& Format() const { return format_; }
  // The offset in the file of the data's first byte.
  std::uint64_t DataOffset() const { return subChunk_.dataOffset; }
  // The size that the data chunk declares.
  std::uint64_t DeclaredDataSize() const { return subChunk_.size; }

 private:
  riff::RiffFile file_;
  riff::ChunkInfo riffChunk_;
  riff::ChunkInfo subChunk_;
  WaveFormat format_;
};

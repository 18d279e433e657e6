// Finds the data chunk of a WAVE file and hands out its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "byte_source.h"
#include "riff.h"
#include "wave_format.h"

class WaveReader {
 public:
  // Files beyond the plain layout that Open() alone accepts; each is off unless asked for, so
  // that a reader that must refuse them (wavunwrap) never meets them.
  struct Extensions {
    // RF64 and BW64 files: "RF64" or "BW64" in place of "RIFF", the sizes that do not fit 32
    // bits in a "ds64" chunk that comes first.
    bool sixtyFourBit = false;
    // A fmt chunk after the data chunk (as a writer that learns the format last leaves it): the
    // data is handed out first, with the format unknown, and FinishData() reads the fmt chunk.
    bool formatAfterData = false;
    // A data chunk whose declared size is 0 (a writer that never came back to fill it in) runs to
    // the end of the file.
    bool zeroSizeToEnd = false;
  };

  WaveReader() = default;
  WaveReader(const WaveReader&) = delete;
  WaveReader& operator=(const WaveReader&) = delete;
  virtual ~WaveReader() = default;

  // Reads the WAVE file in `source` (a file opened for reading, or memory), which the caller keeps
  // while this reader is used, from its current position (its start, or bytes a caller looked
  // ahead at without reading them), and leaves it at the first byte of the data. It reads forward
  // only, so a pipe serves as well as a file. The file must hold a "RIFF" chunk of form "WAVE" with
  // a "fmt " chunk and, after it, a "data" chunk; other chunks are passed over. The format record
  // is read (at most 18 bytes) but not examined. False otherwise; Failed() then tells a file that
  // could not be read from one that we do not accept.
  bool Open(ByteSource& source);
  // The same, accepting the files that `extensions` allow too.
  bool Open(ByteSource& source, const Extensions& extensions);

  // After the data has been read to its end: where the fmt chunk came after it, reads on to it
  // and reads it. False when there is none, or the file failed (Failed()); true at once when the
  // format came first.
  bool FinishData();
  // Whether the format record has been read (always, after Open(), unless the data came first).
  bool FormatKnown() const { return formatKnown_; }
  // Whether the data came before the fmt chunk.
  bool FormatAfterData() const { return formatAfterData_; }
  // The file's form: riff::kRiff, kRf64 or kBw64.
  std::uint32_t Layout() const { return riffChunk_.id; }
  // Whether the data runs to the end of the file because it declared 0 bytes.
  bool DataRunsToEnd() const { return runsToEnd_; }

  // Reads up to `byteCount` bytes of the data and returns the count read. A short count means the
  // end of the data, or an error (Failed()). The data ends at the size the data chunk declares,
  // or at the end of the file if that comes first, so chunks after the data never enter it.
  std::size_t Read(void* buffer, std::size_t byteCount);

  // Like Read() into `fallback`, for data taken as 16-bit samples: where the bytes are buffered
  // in one piece and aligned for samples, points `samples` at them there and copies nothing;
  // otherwise reads them into `fallback` and points `samples` at that. Returns the count of
  // bytes, as Read() would.
  std::size_t ReadSamples(std::size_t byteCount, std::int16_t* fallback, std::int16_t*& samples);

  // For readers that take the data in pieces of any size and copy nothing: up to `byteCount` of
  // the next bytes of the data where the source buffers them (fewer at the end of its buffer),
  // marked read, their number returned; 0 at the end of the data or on an error (Failed()).
  std::size_t ReadBuffered(std::size_t byteCount, const std::uint8_t*& bytes);

  // Lets go of the source, which its owner closes. Harmless when nothing is open.
  void Close();

  // True once the source failed: opening or reading stopped because the file could not be read.
  bool Failed() const { return riff_ && riff_->Failed(); }
  // The system's error of that failure (see ByteSource::Error()).
  int Error() const { return riff_ ? riff_->Error() : 0; }

  const WaveFormat& Format() const { return format_; }
  // The offset in the file of the data's first byte.
  std::uint64_t DataOffset() const { return subChunk_.dataOffset; }
  // The size that the data chunk declares (for an RF64 or BW64 file, its ds64 chunk).
  std::uint64_t DeclaredDataSize() const { return declaredSize_; }

 private:
  // Bytes of the data left after the current position.
  std::uint64_t DataLeft() const;
  // Reads the fmt chunk at the position (its data's first byte) and leaves it.
  bool ReadFormat();
  // Reads an RF64 or BW64 file's header and its ds64 chunk, leaving the position after it.
  bool OpenSixtyFourBit();
  // Goes on to the data chunk, reading a fmt chunk if one comes first.
  bool FindDataReadingFormat();

  std::optional<riff::RiffReader> riff_;
  bool open_ = false;  // positioned in the data
  riff::ChunkInfo riffChunk_;
  riff::ChunkInfo subChunk_;
  WaveFormat format_;
  bool formatKnown_ = false;
  bool formatAfterData_ = false;
  bool runsToEnd_ = false;
  std::uint64_t declaredSize_ = 0;
  std::uint64_t ds64DataSize_ = 0;  // RF64 and BW64 files only
};

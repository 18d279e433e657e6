// Writes a PCM WAVE file: a "RIFF" chunk of form "WAVE" holding "fmt " and then "data".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file.h"
#include "riff_writer.h"
#include "wave_format.h"

class WaveWriter {
 public:
  // The RIFF size field counts everything after itself: 38 header bytes plus the data. It is 32
  // bits wide, so the data must stop before 38 + data passes 0xFFFFFFFF.
  static constexpr std::uint64_t kHeaderBytesInRiffSize = 38;
  static constexpr std::uint64_t kMaxRiffSize = riff::kMaxChunkSize;

  // `maxRiffSize` lowers the limit, for tests that cannot write 4 GiB.
  explicit WaveWriter(std::uint64_t maxRiffSize = kMaxRiffSize) : maxRiffSize_(maxRiffSize) {}
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;
  // Does not finish the file: the caller closes it.
  virtual ~WaveWriter() = default;

  // Creates (or replaces) the file and writes the headers, leaving it ready for sample bytes.
  // Both sizes read 0xFFFFFFFF ("to the end of the file") until Close() writes the true ones.
  // False on failure; a file already opened is then closed as far as it was written.
  bool Create(const std::string& path, std::uint16_t channels, std::uint32_t sampleRate,
              std::uint16_t bitsPerSample);

  // Appends `byteCount` sample bytes to the data chunk and returns how many were taken: fewer
  // when the rest would pass the RIFF size limit (see AtSizeLimit()), where only whole frames of
  // the format are taken, and none once a write has failed (Failed()).
  std::size_t Write(const void* bytes, std::size_t byteCount);

  // For a caller that makes its samples in place: room for `sampleCount` 16-bit samples in the
  // file's buffer, to be filled and then passed to CommitSamples(). Null when there is none to
  // give (no file, a failed file); the caller then uses Write(), which reports the failure.
  std::int16_t* SampleSpace(std::size_t sampleCount);
  // Appends the first `sampleCount` samples of the room SampleSpace() gave, as Write() would
  // append their bytes from elsewhere, and returns how many samples it took (whole ones only).
  std::size_t CommitSamples(std::size_t sampleCount);

  // True once Write() refused bytes because of the size limit.
  bool AtSizeLimit() const { return atSizeLimit_; }
  // True once writing the file failed (a full disk, say); Error() says why.
  bool Failed() const { return file_.Failed(); }
  int Error() const { return file_.Error(); }

  // Writes the true chunk sizes and closes the file. Returns true when everything reached the
  // file. After a failed write (a full disk, say) the file is cut after the last whole sample
  // that reached it, and the sizes written are those of what it then holds; only when that fails
  // too, or not even the headers reached the file, do the placeholders stay. Does nothing and
  // returns true when no file is open.
  bool Close();

  const WaveFormat& Format() const { return format_; }

 private:
  // How many of `byteCount` more data bytes fit under the size limit (setting atSizeLimit_ when
  // not all of them do).
  std::uint64_t Allowed(std::uint64_t byteCount);
  // After a failed write: brings the file back to its headers and the whole samples that reached
  // it, ready for the sizes to be written in place. False when that cannot be done.
  bool KeepWhatReachedTheFile();

  File file_;
  riff::RiffWriter riff_{file_};
  riff::ChunkInfo riffChunk_;
  riff::ChunkInfo subChunk_;
  WaveFormat format_;
  std::uint64_t maxRiffSize_;
  std::uint64_t dataBytes_ = 0;
  bool riffCreated_ = false;
  bool dataCreated_ = false;
  bool atSizeLimit_ = false;
};

// Reads the samples of a FLAC file through libFLAC and hands them out as the bytes that a WAVE
// file's data chunk would hold (16-bit little-endian values, channels interleaved), so that
// whatever reads a WAVE rip reads a FLAC rip of it the same way: FLAC is lossless, the bytes are
// the same. The file is read forward only, so a pipe is read like a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "byte_source.h"
#include "cue_sheet.h"

class FlacReader {
 public:
  enum class Error {
    kNone,
    kNotBuilt,  // this build has no libFLAC
    kRead,      // the file could not be read (its source's Error() says why)
    kNotFlac,   // no FLAC stream, or its metadata cannot be read
    kNot16Bit,  // samples of another width than 16 bits
    kDecode,    // decoding stopped for good
  };
  // What the MD5 signature that a FLAC file carries of its samples says of the samples decoded.
  enum class Md5 {
    kUnchecked,  // the end has not been reached (or decoding failed)
    kMatches,
    kMismatch,  // the file is not what was encoded
    kMissing,   // the encoder stored none
  };

  // `md5Thread`: whether the MD5 of the samples is summed on a thread of its own while the
  // decoder goes on; by default where the machine has more than one core.
  explicit FlacReader(bool md5Thread = std::thread::hardware_concurrency() > 1);
  FlacReader(const FlacReader&) = delete;
  FlacReader& operator=(const FlacReader&) = delete;
  virtual ~FlacReader();

  // Whether this build reads FLAC at all.
  static bool Available();
  // True when `bytes` begin as a FLAC file does ("fLaC").
  static bool StartsAsFlac(std::span<const std::uint8_t> bytes);

  // Starts on `file` (a file open for reading, or memory), whose first bytes `head` were already
  // read from it (to tell its kind): those are decoded first, so nothing is read twice. `head` must
  // stay valid until the reader is done with it (Close(), or the next Open()). Reads the metadata;
  // false with LastError() when the file cannot be read as FLAC of 16-bit samples. A file cut
  // short after its STREAMINFO, before its first frame, opens, and holds no samples.
  bool Open(ByteSource& file, std::span<const std::uint8_t> head);

  // Up to `count` bytes of the samples. Short only at the end of the samples or after an error;
  // LastError() tells them apart.
  std::size_t Read(std::uint8_t* destination, std::size_t count);

  Error LastError() const;
  // Frames that libFLAC could not decode (a lost sync, a bad CRC) and skipped or replaced:
  // damage that the samples handed out do not show. The end of a file cut short (fewer samples
  // than STREAMINFO declares), a frame cut and what libFLAC makes of its bytes, is no damage:
  // what is missing says it.
  std::uint64_t DecodeErrors() const;
  // Where libFLAC put silence in the samples for a frame it could not decode (a bad CRC): the
  // ranges, [first, end) in the bytes that Read() gives, in order, the first kMostSilenced of
  // them. Each is known before Read() hands out its first byte.
  struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
  };
  static constexpr std::size_t kMostSilenced = 4096;
  const std::vector<ByteRange>& SilencedRanges() const;
  // Once Read() has returned short at the end of the samples, what the MD5 signature says: of a
  // file cut short without damage before the cut, kUnchecked.
  Md5 Md5Result() const;

  std::uint32_t SampleRate() const;
  std::uint32_t Channels() const;
  // Samples of one channel that the metadata declares; 0 when it does not say.
  std::uint64_t DeclaredSampleCount() const;

  // The file's own sheet, read with the metadata by Open(): its CUESHEET block (what `flac
  // --cuesheet=` stores) as a CueSheet of one file (files[0]: this one, named "" and typed
  // FLAC), its tracks numbered, typed (AUDIO, or MODE1/2352 for a track the block marks as
  // data), with ISRC, the PRE flag and the catalog number, each index's byte counted in the
  // bytes Read() gives (its time in frames of 588 samples, rounded down). Nothing without such
  // a block, or where the block's tracks do not hold together as a sheet's (a track without
  // INDEX 01, numbers not rising): the lead-out track is left out.
  const std::optional<cue::CueSheet>& CueSheetBlock() const;
  // The text of its first CUESHEET tag (a Vorbis comment, the name in any case: foobar2000 and
  // others keep the sheet's text there), as it is, for the cue parser; empty without one.
  const std::string& CueSheetTag() const;

  // Ends decoding (the MD5 check included, if the end was reached) and frees libFLAC's state.
  void Close();

  // Everything of one file; declared here so that libFLAC's callbacks can reach it.
  struct State;

 private:
  std::unique_ptr<State> state_;
  bool md5Thread_;
};

// Reads an AIFF or AIFC file (what macOS rippers and iTunes write: big-endian samples in an SSND
// chunk) and hands out its samples as the bytes a WAVE file's data chunk would hold, with the
// WAVE format record of the same shape, so that whatever reads a WAVE rip reads an AIFF rip the
// same way. No size read from the file is trusted: a chunk never reaches past its FORM (where the
// FORM's size is real) nor the sound data past its chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_source.h"
#include "wave_format.h"

class AiffReader {
 public:
  enum class Error {
    kNone,
    kRead,               // the file could not be read (its source's Error() says why)
    kNotAiff,            // no FORM of AIFF or AIFC, or its COMM chunk cannot be read
    kCompressed,         // an AIFC compression other than none ('NONE', 'twos', 'sowt')
    kNoSound,            // no SSND chunk
    kSoundBeforeCommon,  // the SSND chunk comes before COMM: a reader that goes forward only
                         // does not know the samples' shape when they arrive
  };

  AiffReader() = default;
  AiffReader(const AiffReader&) = delete;
  AiffReader& operator=(const AiffReader&) = delete;
  virtual ~AiffReader() = default;

  // True when `bytes` begin as an AIFF or AIFC file does ("FORM", a size, "AIFF" or "AIFC").
  static bool StartsAsAiff(std::span<const std::uint8_t> bytes);

  // Reads the file in `source` (open for reading, kept open by the caller while this reader is
  // used) from its current position, forward only so that a pipe serves as well as a file, up to
  // the first byte of the samples: the COMM chunk is read, other chunks passed over with their pad
  // bytes, the SSND chunk's offset skipped. False with LastError() otherwise. The format is read
  // but not judged: 44.1 kHz, 2 channels, 16 bits is the caller's to check.
  bool Open(ByteSource& source);

  // Up to `count` bytes of the samples, each one little-endian (8-bit ones unsigned, as WAVE has
  // them), channels interleaved, in pieces of any size. Short only at the end of the samples (the
  // count COMM declares, or the end of the SSND chunk or of the file if that comes first) or after
  // an error (Failed()).
  std::size_t Read(void* buffer, std::size_t count);

  // The same samples where the source's buffer holds them, converted there (the source's bytes
  // may be changed in place): up to `count` bytes of whole samples in `bytes`, their count
  // returned; a sample that the buffer's end cuts comes alone, from a buffer of the reader's.
  // 0 at the end of the samples (a last sample that the file cuts is not given) or after an
  // error. One way of reading or the other, not both.
  std::size_t ReadBuffered(std::size_t count, const std::uint8_t*& bytes);

  Error LastError() const { return error_; }
  bool Failed() const { return source_ != nullptr && source_->Failed(); }

  // The PCM record of the samples handed out: channels, rate and width from COMM (the rate
  // rounded to a whole number; 0 where the 80-bit value is none).
  const WaveFormat& Format() const { return format_; }
  // Whether the FORM is AIFC (else AIFF), and its compression code as stored ("NONE" for AIFF).
  bool IsAifc() const { return aifc_; }
  const std::array<char, 4>& Compression() const { return compression_; }
  // The bytes of samples that COMM declares (frames × channels × bytes a sample), and the file
  // offset of the first of them.
  std::uint64_t DeclaredDataSize() const { return declaredSize_; }
  std::uint64_t DataOffset() const { return dataOffset_; }

  // Lets go of the source, which its owner closes.
  void Close();

 private:
  bool Fail(Error error);
  // Reads the FORM's header: where the FORM ends (the largest number where its size is a
  // placeholder).
  bool ReadForm(std::uint64_t& formEnd);
  // Reads the SSND chunk's header (its data's first bytes, at the position) and skips its
  // offset: `declared` is the chunk's size field, `size` that size within the FORM, `room` what
  // the FORM has left (the largest number where its size is a placeholder).
  bool EnterSound(std::uint32_t declared, std::uint64_t size, std::uint64_t room);
  // Reads the COMM chunk of `size` bytes at the position.
  bool ReadCommon(std::uint64_t size);
  // Turns `count` whole samples' bytes in place into WAVE's order.
  void Convert(std::uint8_t* bytes, std::size_t count) const;

  ByteSource* source_ = nullptr;
  Error error_ = Error::kNone;
  WaveFormat format_;
  bool aifc_ = false;
  std::array<char, 4> compression_ = {'N', 'O', 'N', 'E'};
  bool littleEndian_ = false;  // 'sowt'
  std::size_t sampleBytes_ = 2;
  std::uint64_t declaredSize_ = 0;
  std::uint64_t dataOffset_ = 0;
  std::uint64_t left_ = 0;  // bytes of samples still to hand out
  // A sample cut by the caller's count: its converted bytes, [pendingBegin_, pendingEnd_).
  std::array<std::uint8_t, 8> pending_{};
  std::size_t pendingBegin_ = 0;
  std::size_t pendingEnd_ = 0;
};

// The value of an 80-bit IEEE 754 extended number (COMM's sample rate) rounded to a whole
// number; 0 for one that is negative, not finite, or past 2^32 - 1.
std::uint32_t ExtendedToRate(const std::uint8_t (&bytes)[10]);

// The files a page was given (picked or dropped), read through whoever holds them: the page's
// worker in a browser, memory in a test. Nothing here opens a file; a picked file is named by its
// path among the others ("album.cue", or "disc/album.cue" for a folder's), and read forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "aligned_buffer.h"
#include "byte_source.h"
#include "run_input.h"

class PickedFiles {
 public:
  PickedFiles() = default;
  PickedFiles(const PickedFiles&) = delete;
  PickedFiles& operator=(const PickedFiles&) = delete;
  virtual ~PickedFiles() = default;

  virtual std::size_t Count() const = 0;
  // The path of file `file` (below Count()), as dtscd would be given it.
  virtual const std::string& Path(std::size_t file) const = 0;
  // Reads up to `count` bytes of `file` from `offset` into `destination`: how many, fewer only at
  // the end; or -1 when it cannot be read, with an errno value in `error`.
  virtual std::int64_t ReadAt(std::size_t file, std::uint64_t offset, std::uint8_t* destination,
                              std::size_t count, int& error) = 0;

  // True once whoever holds the files asked the run to stop (a reading then fails).
  virtual bool Cancelled() const { return false; }

  // The picked file at `path`, or Count() when none is.
  std::size_t Find(const std::string& path) const;
};

// One picked file as a byte source, read forward through a buffer of its own.
class PickedSource final : public ByteSource {
 public:
  // Large pieces: each one read is a call out to the worker, which reads ahead meanwhile.
  static constexpr std::size_t kBufferSize = 1024 * 1024;

  PickedSource() = default;
  // Starts on `file` of `files` (which outlive the reading), at its first byte.
  void Open(PickedFiles& files, std::size_t file);

  std::size_t Read(void* destination, std::size_t count) override;
  std::uint8_t* Peek(std::size_t count) override;
  std::uint8_t* PeekSome(std::size_t count, std::size_t& available) override;
  void Consume(std::size_t count) override {
    begin_ += count;
    position_ += count;
  }
  std::size_t Lookahead(std::size_t count) override;
  bool Skip(std::uint64_t count) override;

  std::size_t BufferSize() const override { return kBufferSize; }
  std::uint64_t Position() const override { return position_; }
  bool Failed() const override { return error_ != 0; }
  int Error() const override { return error_; }

 private:
  // Reads what follows the buffered bytes into the buffer's free end; false at the end or on a
  // failure.
  bool Fill();

  PickedFiles* files_ = nullptr;
  std::size_t file_ = 0;
  AlignedBuffer buffer_;
  std::size_t begin_ = 0;  // the unread bytes in the buffer
  std::size_t end_ = 0;
  std::uint64_t position_ = 0;  // of the byte at begin_
  std::uint64_t reached_ = 0;   // of the byte after end_
  bool atEnd_ = false;
  int error_ = 0;
};

// The picked files as a run opens them (see run_input.h), one at a time through one source; a
// cancel of the run stops a scan after its piece.
class PickedInputs final : public InputOpener {
 public:
  explicit PickedInputs(PickedFiles& files) : files_(files) {}

  // A path that no picked file has is missing, as a file would be.
  ByteSource* Open(const std::string& path, int& error) override;
  void Close() override {}
  bool IsThere(const std::string& name) override { return files_.Find(name) < files_.Count(); }
  bool Progress(const std::string& /*name*/) override { return !files_.Cancelled(); }

 private:
  PickedFiles& files_;
  PickedSource source_;
};

// A binary file with a large buffer and a sticky error flag: the one place where the programs'
// bytes meet the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "aligned_buffer.h"
#include "byte_source.h"
#include "platform.h"

class File : public ByteSource {
 public:
  // The block size of `dd bs=1M`, the copy the programs are measured against: every system call
  // has a fixed cost (large on virtual machines with speculation fixes), and on this project's
  // test machine 1 MiB came out a few percent ahead of 256 KiB in both programs.
  static constexpr std::size_t kBufferSize = 1024 * 1024;
  // A read or write at least this large, with nothing buffered, goes straight between the
  // caller's memory and the system, without a copy through the buffer.
  static constexpr std::size_t kDirectSize = 64 * 1024;
  // The system's page, on every machine we build for: writes that start on one are copied
  // whole.
  static constexpr std::size_t kPageSize = 4096;

  enum class Mode {
    kRead,       // existing file, reading only
    kCreate,     // created or emptied, writing (and seeking back to fix up headers)
    kCreateNew,  // like kCreate, but only where nothing of that name exists yet
  };

  // `bufferSize`: the buffer's, and so the largest read or write of the system that a File makes.
  // A reader that works on each block as it arrives does best with one that the CPU's cache
  // holds (256 KiB); a plain copy, with the fewest calls (kBufferSize).
  explicit File(std::size_t bufferSize = kBufferSize) : bufferSize_(bufferSize) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override;

  // Closes any open file first. Returns false when the file cannot be opened.
  bool Open(const std::string& path, Mode mode);

  // Takes `file`, which the platform layer opened in a way of its own (a hidden file, standard
  // input), to be used as a file that Open() opened in `mode` (kRead, or by default kCreate).
  // Closes any open file first. A pipe (standard input or output) is widened to hold a buffer
  // full (platform::WidenPipe), so that each read or write of the system moves up to a buffer
  // full at once, and is written in blocks no larger than it holds.
  void Adopt(platform::RawFile file, Mode mode = Mode::kCreate);
  // The system's file, for what File does not do itself (giving a hidden file its name); -1 when
  // none is open.
  platform::RawFile Raw() const { return file_; }

  // Reads up to `count` bytes. A short count means the end of the file or an error;
  // Failed() tells them apart. Once the end has been met, reads return 0 until a seek.
  std::size_t Read(void* destination, std::size_t count) override;

  std::size_t BufferSize() const override { return bufferSize_; }

  // For readers that use the bytes where they are: the next `count` bytes (at most BufferSize())
  // in one piece in the buffer, refilled first when it is empty, to be passed to Consume() once
  // used; or null when they are not buffered in one piece (near the end of the buffer or of the
  // file, after an error, on a file not opened with kRead): Read() then copies them.
  std::uint8_t* Peek(std::size_t count) override;
  // For readers that take bytes in pieces of any size: up to `count` of the next bytes where they
  // are buffered, as many as the buffer holds (refilled first when it is empty), their number in
  // `available`; null with 0 at the end of the file, after an error, or on a file not opened
  // with kRead. Consume() then marks what was used.
  std::uint8_t* PeekSome(std::size_t count, std::size_t& available) override;
  // Marks `count` of the bytes that Peek() or PeekSome() gave as read.
  void Consume(std::size_t count) override;

  // Reads ahead without moving the position, until `count` bytes (at most BufferSize()) are
  // buffered from it, or the end or an error came first, and returns how many are buffered (0
  // on a file not opened with kRead); Peek() of that many then gives them. So a file's first
  // bytes can tell what kind of file it is and still be read once, by whoever reads it next:
  // a pipe cannot give them again.
  std::size_t Lookahead(std::size_t count) override;

  // Writes all `count` bytes into the buffer. Returns false once any write has failed.
  bool Write(const void* source, std::size_t count);

  // For writers that produce their bytes in place: room for `count` bytes (at most
  // BufferSize()) at the end of what is buffered, to be filled and then passed to Commit().
  // Null once a write has failed, or on a file not opened with kCreate.
  std::uint8_t* WriteSpace(std::size_t count);
  // Appends the first `count` bytes of the room that WriteSpace() gave.
  void Commit(std::size_t count);

  // Moves `count` bytes forward: by seeking where the file allows it, else by reading and
  // discarding (a pipe). A seek may pass the end of the file; the next read then returns 0.
  // Returns false on an error (a file being written that cannot seek is one), or when reading
  // met the end first.
  bool Skip(std::uint64_t count) override;

  // Writes out what is buffered (files opened with kCreate). False, and Failed(), on an error,
  // or once any write has failed.
  bool Flush();

  // Moves to an absolute offset (files opened with kCreate).
  bool SeekTo(std::uint64_t offset);

  // Byte offset of the next read or write, counted by this object.
  std::uint64_t Position() const override { return position_; }

  // True once a read, write or seek has failed.
  bool Failed() const override { return failed_; }

  // The system's error code of the first failure since the last Open() (its own, when Open()
  // failed), for platform::ErrorText(); 0 when nothing has failed.
  int Error() const override { return error_; }

  // The file offset just past the last byte that the system took: after a failed write (a full
  // disk, say), where the file's bytes really end, whatever is still buffered.
  std::uint64_t Reached() const { return reached_; }

  // After a failed write, on a file opened with kCreate: drops what is still buffered, cuts the
  // file at `length` (at most Reached()), moves there and clears the failure, so that bytes
  // already in the file can be rewritten in place (a header's sizes, say), which needs no new
  // room even on a full disk. False, and still failed, when the system refuses or `length` is
  // past Reached().
  bool TruncateAfterFailure(std::uint64_t length);

  bool IsOpen() const { return file_ != -1; }

  // Flushes and closes. Returns false when anything written may not have reached the file,
  // including an earlier failure. Closing a closed file returns true. The buffer is kept for
  // the next Open() of this object, and freed with it.
  bool Close();

 private:
  // Reads directly into `destination` until `count` bytes, the end or an error.
  std::size_t ReadDirect(std::uint8_t* destination, std::size_t count);
  // Writes all of `source` directly. False (and Failed()) on an error.
  bool WriteDirect(const std::uint8_t* source, std::size_t count);
  // Makes room for `room` more bytes by writing out the buffer up to the last page boundary of
  // the file that it reaches, keeping the rest (less than a page) at its start: a writer whose
  // pieces do not divide the buffer (a 46-byte header, then samples) would otherwise start every
  // later write off a page, which the system copies measurably slower. Writes out everything
  // when that leaves too little room. False on an error, as Flush().
  bool FlushToPage(std::size_t room);
  // Starts on the open `file` as a new one, in `mode`: nothing read, written or failed yet.
  void Start(platform::RawFile file, Mode mode);
  // Sets Failed() and keeps the system's error of the first failure.
  void Fail();
  // Allocated at the first use, so that a file read only in large blocks never has one.
  std::uint8_t* Buffer();

  std::size_t bufferSize_;
  platform::RawFile file_ = -1;
  Mode mode_ = Mode::kRead;
  AlignedBuffer buffer_;
  // Reading: the unread bytes are buffer_[begin_, end_). Writing: the bytes to write out are
  // buffer_[0, end_).
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t reached_ = 0;  // the system's own offset in the file
  std::size_t pipeSize_ = 0;   // the bytes the pipe written to holds; 0: no pipe
  bool atEnd_ = false;
  bool failed_ = false;
  int error_ = 0;
};

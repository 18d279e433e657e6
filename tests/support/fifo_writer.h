// The writing end of a FIFO, for tests that feed a program through one: the program then sees a
// stream that cannot seek and that arrives in pieces.
#pragma once

#include <string>

#include <sys/types.h>

#include "test_files.h"

// Makes a FIFO at `path`; throws if it cannot.
void MakeFifo(const std::string& path);

class FifoWriter {
 public:
  FifoWriter() = default;
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() { Close(); }

  // Opens the FIFO at `path` for writing once a reader has opened it. False when none has come
  // within `seconds`, or as soon as the process `reader` (when given) has ended, so that a
  // program that fails before opening its input cannot hang a test.
  bool Open(const std::string& path, int seconds = 20, pid_t reader = 0);

  // Writes all of `bytes`, waiting while the reader catches up. False once the reader has gone.
  bool Write(const Bytes& bytes) const;

  // Closes the writing end: the reader sees the end of the stream.
  void Close();

 private:
  int fd_ = -1;
};

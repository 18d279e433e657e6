// What the command line names, opened: the one place where dtscd reads the file system. A file
// (or "-", standard input) is opened for the runs (run_input.h), which tell a sheet from a file
// and hand it to the disc library's examination; a sheet's images are looked for beside it.
#pragma once

#include <cstdint>
#include <string>

#include "file.h"
#include "progress.h"
#include "run_input.h"

// The files of one job of a run, opened one at a time through one buffer, and the line of
// progress of reading each.
class FileInputs final : public InputOpener {
 public:
  explicit FileInputs(ProgressLine& progress) : progress_(progress) {}

  // "-" is standard input; anything else is opened as a file (a pipe or a device alike).
  ByteSource* Open(const std::string& path, int& error) override;
  void Close() override { file_.Close(); }
  bool IsThere(const std::string& name) override;
  // A code page's name, as the system spells it (on Windows, UTF-8 through the ANSI code page).
  std::string NameOf(const std::string& name) override;
  // Read at the end of a regular file (not standard input, a pipe, a device) that starts as a
  // WavPack file, before its samples.
  std::string WavpackTagAtEnd(const std::string& path, ByteSource& source) override;
  // Keeps the line of progress up: "dtscd: NAME: 45%", or the MiB read where the size is not
  // known (a pipe).
  bool Progress(const std::string& name) override;
  void Scanned() override { progress_.Clear(); }

 private:
  // The line of progress of reading the file named `name`.
  std::string ProgressText(const std::string& name) const;

  ProgressLine& progress_;
  // Blocks of 256 KiB, which stay in the CPU's cache between the system's copy and the scan: a
  // check of a 16 MiB file took 1.3 times as long with blocks of 1 MiB, and at 512 MiB the two
  // are alike.
  File file_{256 * 1024};
  std::uint64_t size_ = 0;  // of the file open; 0 where that cannot be told
};

// Where dtscd keeps the outputs of an input's output set (lib/runs/output_set.h) until all are
// whole: each a hidden file beside its name (platform::HiddenFile), so that a run stopped at any
// moment leaves nothing under any name, and the signals that stop a run remove every hidden name
// it holds. NameAll() then gives them all their names, or none, with the signals held:
//   1. each output is closed first, under a hidden name of its own, for a file system may report
//      a failed write only at the close (NFS does), and a file takes its name only once known
//      whole; a file that had no name at all takes one for this (platform::KeepHidden);
//   2. under -f, the old file under each name is kept under a hidden name of its own, a second
//      hard link, so that the name goes on leading to it (platform::SetAside); then the new file
//      replaces it in one rename, and the name leads to the old file or to the new one at every
//      instant;
//   3. once every name is given, the old files' hidden names go.
// A failure at any step takes back what was done before it: each name given goes back to its old
// file, or goes, where there was none; every hidden name goes. So a failed run leaves each name
// leading to its old file or to nothing new, never to nothing where a file was. Where the file
// system has no hard links (FAT, exFAT) an old file is moved aside instead, and its name leads to
// nothing for the instant before the new file takes it; a failure then moves it back. Standard
// output cannot take back what it was given: it is written as the frames come, and only closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "file.h"
#include "output_set.h"
#include "platform.h"

class HiddenOutputs final : public OutputPlace {
 public:
  HiddenOutputs() = default;
  ~HiddenOutputs() override { Discard(); }

  Under What(const std::string& name, int& error) const override;
  bool SameFile(const std::string& a, const std::string& b) const override {
    return platform::SameFile(a, b);
  }
  bool IsDirectory(const std::string& name) const override { return platform::IsDirectory(name); }
  std::string InvalidWhy(const std::string& name) const override {
    return platform::WindowsNameFault(name);
  }

  OutputBytes* Create(const std::string& name, OutputBuffer buffer, int& error) override;
  OutputBytes* CreateStandardOutput(OutputBuffer buffer, int& error) override;
  bool NameAll(std::span<const std::string> names, bool replace, const IsInput& isInput,
               NameFault& fault) override;
  void Discard() override;
  std::vector<std::pair<std::string, std::string>> Lost() const override;

 private:
  enum class State {
    kWriting,  // hidden and open
    kClosed,   // closed and known whole, under a hidden name of its own
    kNamed,    // under its name (its old file, if any, kept aside until all are named)
    kGone,     // its name taken back
  };
  // An output's bytes, in its File, whose failure each write hands on.
  class FileBytes final : public OutputBytes {
   public:
    explicit FileBytes(File* file) : file_(file) {}
    // A File fails only where it writes: here, where it gives no room; a commit writes nothing.
    std::uint8_t* Room(std::size_t bytes) override {
      std::uint8_t* room = file_->WriteSpace(bytes);
      if (room == nullptr) SetFailed(file_->Failed());
      return room;
    }
    void Commit(std::size_t bytes) override { file_->Commit(bytes); }
    void Write(std::span<const std::uint8_t> bytes) override {
      file_->Write(bytes.data(), bytes.size());
      SetFailed(file_->Failed());
    }
    bool Flush() override {
      file_->Flush();
      SetFailed(file_->Failed());
      return !Failed();
    }
    std::uint64_t Size() const override { return file_->Position(); }
    int Error() const override { return file_->Error(); }

   private:
    File* file_;
  };
  struct Output {
    std::string name;  // the name it is to take, once NameAll() is asked
    File* file = nullptr;
    std::unique_ptr<File> own;  // `file`, when it has one of its own
    std::unique_ptr<FileBytes> bytes;
    platform::HiddenFile hidden;
    platform::OldFile old;  // what stood under `name`, meanwhile
    bool standardOutput = false;
    State state = State::kWriting;
    int lost = 0;  // the error that kept its old file from getting its name back
  };

  // The File that `buffer` asks for, for `o`.
  File* FileFor(Output& o, OutputBuffer buffer);
  // The steps of NameAll(): each output closed, under a hidden name of its own; each named.
  bool CloseAll(NameFault& fault);
  bool NameEach(const IsInput& isInput, bool replace, NameFault& fault);
  // Takes back what the naming did for the outputs before `failing` and for `failing` itself.
  void TakeBack(std::size_t failing);

  // The buffer of file after file: the first output of each input, or standard output.
  File run_;
  std::vector<Output> outputs_;
};

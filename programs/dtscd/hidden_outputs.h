// The files that one extract writes, kept in one place and written by one protocol, whatever
// the way: one file, the programmes of a file (FILE.01.dts, ...), a sheet's tracks, the tracks
// joined, or standard output.
//
// Each output is a hidden file beside its name (platform::HiddenFile) until every output is
// whole: a run stopped at any moment leaves nothing under any name, and the signals that stop a
// run remove every hidden name it holds. Finish() then checks the names (none an input, each a
// plain file or nothing, none taken without -f) and gives them all, or none, with the signals
// held:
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

#include "extraction.h"
#include "file.h"
#include "platform.h"

class OutputSet {
 public:
  // The most outputs of one run: the tracks a disc holds and the hidden one before track 1 (see
  // extraction.h). A cue sheet's tracks are numbered 1 to 99, each above the one before (the
  // sheet reader refuses any other), and a hidden track is track 0, so a sheet never goes past
  // it; a file of more programmes than a disc can hold is refused rather than split into 101
  // files or more, and --join writes them into one.
  static constexpr std::size_t kMaxOutputs = ::kMaxOutputs;
  // The index of no output: what Add() gives when it fails.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // How the messages read: as extract of one file words them, or as extract of a sheet (each
  // ending in "nothing written").
  enum class Wording { kFile, kSheet };

  // `inputs`: the files the run reads, which no output may be; `force`: an existing file under
  // an output's name is replaced (-f).
  OutputSet(Wording wording, std::vector<std::string> inputs, bool force);
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Discards every output not named.
  ~OutputSet() { Discard(); }

  // Whether `name` may be given to an output: it is none of the inputs, and holds nothing or a
  // plain file (and, without `replace`, nothing). False, and Failed(), when it may not.
  bool MayName(const std::string& name, bool replace);

  // A new output, to take `name` once all are whole: a hidden file beside it, written through
  // `file` when given (the caller's, which outlives the set, so that one buffer serves file after
  // file), else through a File of its own with a buffer of `bufferSize`. Its index, or kNone when
  // it cannot be made (more than kMaxOutputs, a system error, or the set failed already).
  std::size_t Add(const std::string& name, File* file = nullptr,
                  std::size_t bufferSize = File::kBufferSize);
  // Standard output, as an output without a name (through `file` as above). kNone on failure.
  std::size_t AddStandardOutput(File* file = nullptr);
  // The name output `i` is to take, in place of the one it was made with (beside which its hidden
  // file lies: the same directory). Messages on writing it go on naming the one it was made with.
  void Rename(std::size_t i, const std::string& name) { outputs_[i].name = name; }

  std::size_t Size() const { return outputs_.size(); }
  const std::string& Name(std::size_t i) const { return outputs_[i].name; }
  // The frames put into output `i`, and its bytes so far.
  std::uint64_t Frames(std::size_t i) const { return outputs_[i].frames; }
  std::uint64_t Bytes(std::size_t i) const { return outputs_[i].file->Position(); }
  bool IsStandardOutput(std::size_t i) const { return outputs_[i].standardOutput; }

  // Room for the next frame's `bytes` at the end of output `i`, for a frame made in place; null
  // when there is none (see File::WriteSpace).
  std::uint8_t* Room(std::size_t i, std::size_t bytes);
  // Appends a frame to output `i` (nothing for kNone, or once the set failed): taken where it
  // lies when it was made in the room last given for `i`, else copied.
  void Put(std::size_t i, std::span<const std::uint8_t> frame);

  // Writes out what every output holds. False, and Failed(), on an error.
  bool Flush();
  // Flushes, checks the names, and gives every output its name, or none (see above). False, and
  // Failed(), with everything taken back.
  bool Finish();
  // Closes every output and removes those not named.
  void Discard();

  // True once anything failed: an output that could not be made, a write, a name refused.
  bool Failed() const;
  // The system's error code of the first failure, for platform::ErrorText(); 0 for a refusal
  // (a name taken, the input, too many outputs).
  int Error() const;
  // Says on standard error what failed first, and why; and, should any old file not have got
  // its name back, where it stands.
  void SayWhy() const;

 private:
  enum class Fault {
    kNone,
    kTooMany,   // more outputs than kMaxOutputs
    kCreate,    // no hidden file (or no standard output) to write into
    kWrite,     // a write, a flush or a close failed
    kIsInput,   // the name leads to an input
    kExists,    // the name is taken, and there is no -f
    kNotAFile,  // the name holds a directory, a device, ...
    kInvalid,   // no file can have the name there (Windows: "a*b.dts", "con.dts")
    kBadName,   // the system refuses the name itself (too long)
    kName,      // the system refused a step of giving the name
  };
  enum class State {
    kWriting,  // hidden and open
    kClosed,   // closed and known whole, under a hidden name of its own
    kNamed,    // under its name (its old file, if any, kept aside until all are named)
    kGone,     // its name taken back
  };
  struct Output {
    std::string made;  // the name it was made beside, which messages on writing it name
    std::string name;  // the name it is to take
    File* file = nullptr;
    std::unique_ptr<File> own;  // `file`, when the set made it
    platform::HiddenFile hidden;
    platform::OldFile old;  // what stood under `name`, meanwhile
    std::uint64_t frames = 0;
    bool standardOutput = false;
    State state = State::kWriting;
    int lost = 0;  // the error that kept its old file from getting its name back
  };

  // Records the first failure (later ones follow from it). Returns false.
  bool Fail(Fault fault, const std::string& subject, std::size_t output, int error);
  // The failure to report: the one recorded, else the first output whose File failed.
  Fault FirstFault(std::size_t& output, int& error) const;
  bool IsInput(const std::string& name) const;
  // The steps of Finish(): each output closed, under a hidden name of its own; each named.
  bool CloseAll();
  bool NameAll();
  // Takes back what the naming did for the outputs before `failing` and for `failing` itself.
  void TakeBack(std::size_t failing);
  // SayWhy() of an output not made (kCreate) or not written (kWrite): output `i`, `error`.
  void SayWhyNotWritten(Fault fault, std::size_t i, int error) const;

  const Wording wording_;
  const std::vector<std::string> inputs_;
  const bool force_;
  std::vector<Output> outputs_;
  // The room last given, and the output it is in.
  std::uint8_t* room_ = nullptr;
  std::size_t roomIn_ = kNone;
  Fault fault_ = Fault::kNone;
  std::string subject_;  // the name the fault concerns
  std::size_t faulty_ = kNone;
  int error_ = 0;
};

// What a message says of a name that no file can have (platform::PathKind::kInvalid), after the
// name: "is not a valid name on Windows (it holds '*')".
std::string InvalidName(const std::string& name);

// The output set as the disc library's extraction writes into it (see extraction.h): each
// output it begins is added to the set, a programme's beside `beside` (the name it takes waits
// until the programmes are counted), a track's under its own name; each has a small buffer, so
// that a disc of 99 tracks stays within a few MiB (the first, and the tracks joined, have the
// one they were made with).
class SetWriter final : public FrameOutputs {
 public:
  // `current`: the output that frames go to until one is begun; OutputSet::kNone for none.
  SetWriter(OutputSet& set, std::string beside, std::size_t current)
      : set_(set), beside_(std::move(beside)), current_(current) {}

  bool Begin(int track, const std::string& name) override;
  std::uint8_t* Room(std::size_t bytes) override { return set_.Room(current_, bytes); }
  // The set tells a frame made in its room by itself.
  void Write(std::span<const std::uint8_t> bytes, bool /*inRoom*/) override {
    set_.Put(current_, bytes);
  }
  bool Failed() const override { return set_.Failed(); }

 private:
  OutputSet& set_;
  const std::string beside_;
  std::size_t current_;
};

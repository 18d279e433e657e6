// The files that one input's extract writes, kept in one place and written by one protocol,
// whatever the way: one file, the programmes of a file (FILE.01.dts, ...), a sheet's tracks, the
// tracks joined, or standard output; and whatever keeps them (OutputPlace: the program's hidden
// files, the page's downloads). The set holds each output's record, checks the names (none an
// input, each a plain file or nothing, none taken without -f), and says what failed in dtscd's
// words; the place holds the bytes until every output is whole, and then gives every output its
// name, or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "extraction.h"
#include "run_printer.h"

// What failed of an output set, or of a place that keeps one.
enum class OutputFault {
  kNone,
  kTooMany,   // more outputs than kMaxOutputs
  kCreate,    // no output (or no standard output) to write into
  kWrite,     // a write, a flush or a close failed
  kIsInput,   // the name leads to an input
  kExists,    // the name is taken, and there is no -f
  kNotAFile,  // the name holds a directory, a device, ...
  kInvalid,   // no file can have the name there (Windows: "a*b.dts", "con.dts")
  kBadName,   // the system refuses the name itself (too long)
  kName,      // the system refused a step of giving the name
};

// The bytes of one output, as its place keeps them until it is named.
class OutputBytes {
 public:
  OutputBytes() = default;
  OutputBytes(const OutputBytes&) = delete;
  OutputBytes& operator=(const OutputBytes&) = delete;
  virtual ~OutputBytes() = default;

  // Room for `bytes` at the end, where a frame may be made in place; null where there is none.
  virtual std::uint8_t* Room(std::size_t bytes) = 0;
  // Appends the first `bytes` of the room given last.
  virtual void Commit(std::size_t bytes) = 0;
  // Appends `bytes`, copied.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Writes out what is buffered. False on an error.
  virtual bool Flush() = 0;
  // The bytes so far.
  virtual std::uint64_t Size() const = 0;
  // True once a write failed; Error() is the system's error code of it.
  bool Failed() const { return failed_; }
  virtual int Error() const = 0;

  // Sets `*failed` too, now and whenever a write fails: an output set asks before every frame
  // whether any output failed, and so learns it without asking each.
  void MarkFailureIn(bool* failed) {
    shared_ = failed;
    if (failed_) *shared_ = true;
  }

 protected:
  // Implementations call this after each write that may fail, which is then sticky.
  void SetFailed(bool failed) {
    failed_ = failed;
    if (failed && shared_ != nullptr) *shared_ = true;
  }

 private:
  bool failed_ = false;
  bool* shared_ = nullptr;
};

// How large a buffer an output is written through: the one the place keeps for file after file of
// a run, a large one of its own (a sheet's tracks joined), or a small one (a sheet's tracks, or
// a file's further programmes, up to 99 of which may be open at once).
enum class OutputBuffer { kRun, kLarge, kSmall };

// Where the outputs of one input at a time are kept, and how they are named all or none.
class OutputPlace {
 public:
  // What stands under a name.
  enum class Under {
    kNothing,
    kFile,     // a plain file, or a link to one
    kOther,    // a directory, a device, ..., or a name that cannot be examined
    kInvalid,  // a name that no file can have there (see InvalidName)
    kBadName,  // a name the system refuses to look up (too long): the error says why
  };

  OutputPlace() = default;
  OutputPlace(const OutputPlace&) = delete;
  OutputPlace& operator=(const OutputPlace&) = delete;
  virtual ~OutputPlace() = default;

  // What stands under `name`; for kBadName, the system's error code in `error`.
  virtual Under What(const std::string& name, int& error) const = 0;
  // Whether `a` and `b` name one existing file (an input, and the name an output is to take).
  virtual bool SameFile(const std::string& a, const std::string& b) const = 0;
  virtual bool IsDirectory(const std::string& name) const = 0;
  // Why no file can have `name` there, in the words that follow "is not a valid name on Windows"
  // in parentheses ("it holds '*'"); may be empty.
  virtual std::string InvalidWhy(const std::string& /*name*/) const { return {}; }

  // A new output, to take `name` (or a numbered name beside it) once all are whole, written
  // through a buffer as `buffer` says; null, with the system's error code in `error`, when it
  // cannot be made. It stays the place's until Discard().
  virtual OutputBytes* Create(const std::string& name, OutputBuffer buffer, int& error) = 0;
  // Standard output, as an output without a name (written as the frames come). Null on failure.
  virtual OutputBytes* CreateStandardOutput(OutputBuffer buffer, int& error) = 0;

  // Whether a name leads to an input now.
  using IsInput = std::function<bool(const std::string& name)>;
  // One output's failure to be named: its index, what failed, and the system's error code.
  struct NameFault {
    std::size_t output = 0;
    OutputFault fault = OutputFault::kNone;
    int error = 0;
  };
  // Gives the outputs made since the last Discard(), in order, the names `names` (an output of
  // standard output is only closed), all of them or none: with `replace`, in place of a file of
  // that name; a name that `isInput` tells leads to an input now is refused. False with the first
  // failure in `fault`, and every name given taken back.
  virtual bool NameAll(std::span<const std::string> names, bool replace, const IsInput& isInput,
                       NameFault& fault) = 0;
  // Drops every output not named, and forgets every output made.
  virtual void Discard() = 0;
  // After a failed NameAll(): each old file that could not be given its name back, said as a
  // message of the name it had (the subject) and where it is now.
  virtual std::vector<std::pair<std::string, std::string>> Lost() const { return {}; }
};

// The outputs of one input, in a place.
class OutputSet {
 public:
  // The most outputs of one input: the tracks a disc holds and the hidden one before track 1 (see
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
  OutputSet(OutputPlace& place, Wording wording, std::vector<std::string> inputs, bool force);
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Discards every output not named.
  ~OutputSet() { place_.Discard(); }

  // Whether `name` may be given to an output: it is none of the inputs, and holds nothing or a
  // plain file (and, without `replace`, nothing). False, and Failed(), when it may not.
  bool MayName(const std::string& name, bool replace);

  // A new output, to take `name` once all are whole. Its index, or kNone when it cannot be made
  // (more than kMaxOutputs, a system error, or the set failed already).
  std::size_t Add(const std::string& name, OutputBuffer buffer = OutputBuffer::kLarge);
  // Standard output, as an output without a name. kNone on failure.
  std::size_t AddStandardOutput(OutputBuffer buffer = OutputBuffer::kLarge);
  // The name output `i` is to take, in place of the one it was made with (beside which it lies:
  // the same directory). Messages on writing it go on naming the one it was made with.
  void Rename(std::size_t i, const std::string& name) { outputs_[i].name = name; }

  std::size_t Size() const { return outputs_.size(); }
  const std::string& Name(std::size_t i) const { return outputs_[i].name; }
  // The frames put into output `i`, and its bytes so far.
  std::uint64_t Frames(std::size_t i) const { return outputs_[i].frames; }
  std::uint64_t Bytes(std::size_t i) const { return outputs_[i].bytes->Size(); }
  bool IsStandardOutput(std::size_t i) const { return outputs_[i].standardOutput; }

  // Room for the next frame's `bytes` at the end of output `i`, for a frame made in place; null
  // when there is none.
  std::uint8_t* Room(std::size_t i, std::size_t bytes);
  // Appends a frame to output `i` (nothing for kNone, or once the set failed): taken where it
  // lies when it was made in the room last given for `i`, else copied.
  void Put(std::size_t i, std::span<const std::uint8_t> frame);

  // Writes out what every output holds. False, and Failed(), on an error.
  bool Flush();
  // Flushes, checks the names, and has the place give every output its name, or none. False, and
  // Failed(), with everything taken back.
  bool Finish();

  // True once anything failed: an output that could not be made, a write, a name refused.
  bool Failed() const { return fault_ != OutputFault::kNone || writeFailed_; }
  // Says through `printer` what failed first, and why; and, should any old file not have got its
  // name back, where it stands.
  void SayWhy(RunPrinter& printer) const;

 private:
  struct Output {
    std::string made;              // the name it was made beside, which messages on writing it name
    std::string name;              // the name it is to take
    OutputBytes* bytes = nullptr;  // the place's
    std::uint64_t frames = 0;
    bool standardOutput = false;
  };

  // Records the first failure (later ones follow from it). Returns false.
  bool Fail(OutputFault fault, const std::string& subject, std::size_t output, int error);
  // The failure to report: the one recorded, else the first output whose bytes failed.
  OutputFault FirstFault(std::size_t& output, int& error) const;
  bool IsInput(const std::string& name) const;
  // What SayWhy() says of `fault` (of output `i`, with `error`): the subject and the message.
  std::pair<std::string, std::string> Why(OutputFault fault, std::size_t i, int error) const;
  // The same for an output not made (kCreate) or not written (kWrite).
  std::pair<std::string, std::string> WhyNotWritten(OutputFault fault, std::size_t i,
                                                    int error) const;

  OutputPlace& place_;
  const Wording wording_;
  const std::vector<std::string> inputs_;
  const bool force_;
  std::vector<Output> outputs_;
  // The room last given, and the output it is in.
  std::uint8_t* room_ = nullptr;
  std::size_t roomIn_ = kNone;
  OutputFault fault_ = OutputFault::kNone;
  bool writeFailed_ = false;  // a write of an output failed (FirstFault says which)
  std::string subject_;       // the name the fault concerns
  std::size_t faulty_ = kNone;
  int error_ = 0;
};

// What a message says of a name that no file can have there (OutputPlace::Under::kInvalid),
// after the name: "is not a valid name on Windows (it holds '*')".
std::string InvalidName(const OutputPlace& place, const std::string& name);

// The output set as the disc library's extraction writes into it (see extraction.h): each
// output it begins is added to the set, a programme's beside `beside` (the name it takes waits
// until the programmes are counted), a track's under its own name; each with a small buffer, so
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
  void Write(std::span<const std::uint8_t> bytes) override { set_.Put(current_, bytes); }
  bool Failed() const override { return set_.Failed(); }

 private:
  OutputSet& set_;
  const std::string beside_;
  std::size_t current_;
};

// Where the page's extraction writes: each output an entry of the page's sink (a file of the
// browser's origin-private file system, or a Blob), offered for download under its name once
// every output of its input is whole, as dtscd names its outputs all or none. The outputs of one
// input are kept, checked and said wrong as programs/dtscd's output set keeps, checks and says
// them, in the same words, over the picked files in place of a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "aligned_buffer.h"
#include "extraction.h"

// The page's store of outputs (the worker's, or memory in a test).
class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  // A new, empty output: its id, or -1 with an errno value in `error`.
  virtual int Open(int& error) = 0;
  // Appends `bytes` to output `id`: 0, or an errno value.
  virtual int Append(int id, std::span<const std::uint8_t> bytes) = 0;
  // Offers output `id`, whole, for download as `name`.
  virtual void Publish(int id, const std::string& name) = 0;
  // Drops output `id`.
  virtual void Discard(int id) = 0;
};

// The outputs of one input (a file, or a sheet's images), written one after another through a
// buffer into the sink: a frame goes to the output begun last.
class PageOutputs final : public FrameOutputs {
 public:
  // How the messages read: as extract of one file words them, or of a sheet.
  enum class Wording { kFile, kSheet };
  // Whether a file stands under a name in the folder (a picked one, an earlier output).
  using Taken = std::function<bool(const std::string& name)>;

  // `inputs`: what the extract reads, which no output may be (the file, or the sheet and its
  // images); a programme's output is begun beside `beside`.
  PageOutputs(OutputSink& sink, Wording wording, std::vector<std::string> inputs, Taken taken,
              std::string beside = "");
  PageOutputs(const PageOutputs&) = delete;
  PageOutputs& operator=(const PageOutputs&) = delete;
  ~PageOutputs() override { Discard(); }

  // An output to take `name`; false when it cannot be made (more than kMaxOutputs, or the sink
  // refused), and Failed().
  bool Add(const std::string& name);
  // FrameOutputs: a programme's output is added beside `beside`, a track's under its name.
  bool Begin(int track, const std::string& name) override;
  std::uint8_t* Room(std::size_t bytes) override;
  void Write(std::span<const std::uint8_t> bytes, bool inRoom) override;
  bool Failed() const override { return fault_ != Fault::kNone; }

  // Whether `name` may be given: none of the inputs, and (unless `replace`) not taken.
  bool MayName(const std::string& name, bool replace);
  // Writes out what the buffer holds; false, and Failed(), on an error.
  bool Flush();
  // Flushes, checks every name, and offers every output under its name, or none.
  bool Finish();

  std::size_t Size() const { return outputs_.size(); }
  const std::string& Name(std::size_t i) const { return outputs_[i].name; }
  void Rename(std::size_t i, const std::string& name) { outputs_[i].name = name; }
  std::uint64_t Frames(std::size_t i) const { return outputs_[i].frames; }
  std::uint64_t Bytes(std::size_t i) const { return outputs_[i].bytes; }

  // What failed first, and why, as dtscd says it: the subject and the message.
  std::pair<std::string, std::string> Why() const;

 private:
  enum class Fault { kNone, kTooMany, kCreate, kWrite, kIsInput, kExists };
  struct Output {
    int id = -1;
    std::string made;  // the name it was made beside, which messages on writing it name
    std::string name;  // the name it is to take
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
  };
  static constexpr std::size_t kBufferSize = 1024 * 1024;

  bool Fail(Fault fault, const std::string& subject, std::size_t output, int error);
  // Drops every output not offered.
  void Discard();

  OutputSink& sink_;
  const Wording wording_;
  const std::vector<std::string> inputs_;
  const Taken taken_;
  const std::string beside_;
  AlignedBuffer buffer_;
  std::size_t used_ = 0;
  std::vector<Output> outputs_;
  bool offered_ = false;
  Fault fault_ = Fault::kNone;
  std::string subject_;
  std::size_t faulty_ = 0;
  int error_ = 0;
};

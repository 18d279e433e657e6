// Where the page's extraction writes: each output an entry of the page's sink (a file of the
// browser's origin-private file system, or a Blob), offered for download under its name once
// every output of its input is whole, as dtscd names its outputs all or none.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The outputs of one input (a file, or a sheet's images), written through a buffer into the
// sink, one after another: a frame goes to the output begun last.
class PageOutputs final : public FrameOutputs {
 public:
  struct Output {
    int id = -1;
    int track = 0;     // a sheet's track, or 0
    std::string name;  // a sheet's track's, or empty until the names are given
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
  };

  // The most outputs: a sheet's 99 tracks, or one joined.
  static constexpr std::size_t kMost = 100;

  explicit PageOutputs(OutputSink& sink) : sink_(sink), buffer_(kBufferSize) {}
  PageOutputs(const PageOutputs&) = delete;
  PageOutputs& operator=(const PageOutputs&) = delete;
  ~PageOutputs() override { Discard(); }

  bool Begin(int track, const std::string& name) override;
  std::uint8_t* Room(std::size_t bytes) override;
  void Write(std::span<const std::uint8_t> bytes, bool inRoom) override;
  bool Failed() const override { return error_ != 0 || !refusal_.empty(); }

  // Writes out what the buffer holds; false on a failure (Error()).
  bool Flush();
  // The errno value of the first failure to open or write, 0 when none.
  int Error() const { return error_; }
  // Whether the failure was to open an output (not to write one); and that output's name.
  bool OpenFailed() const { return openFailed_; }
  const std::string& Refused() const { return refused_; }
  // Why an output was refused (more than kMost), empty when none was.
  const std::string& Refusal() const { return refusal_; }

  std::vector<Output>& All() { return outputs_; }
  const std::vector<Output>& Outputs() const { return outputs_; }
  // Offers every output under its name (after Flush()).
  void Publish();
  // Drops every output not offered.
  void Discard();

 private:
  static constexpr std::size_t kBufferSize = 1024 * 1024;

  OutputSink& sink_;
  AlignedBuffer buffer_;
  std::size_t used_ = 0;
  std::vector<Output> outputs_;
  bool published_ = false;
  int error_ = 0;
  bool openFailed_ = false;
  std::string refusal_;
  std::string refused_;
};

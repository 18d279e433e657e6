// Where the page's extraction keeps its outputs (see lib/runs/output_set.h): each an entry of the
// page's sink (a file of the browser's origin-private file system, or a Blob), offered for
// download under its name once every output of its input is whole, as dtscd names its files all
// or none. The folder they go to holds the picked files and the run's earlier outputs: a name
// that one of them has is taken, as a file of that name would be in a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "aligned_buffer.h"
#include "output_set.h"
#include "picked_files.h"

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

// The outputs of a run, one input's at a time, written through one buffer into the sink: the
// outputs of an input are written one after another, each until the next is begun. A page has no
// standard output, and no directories but the folders its picked files are in.
class PageOutputs final : public OutputPlace {
 public:
  // `files`: the picked files, whose names are taken.
  PageOutputs(OutputSink& sink, const PickedFiles& files);
  ~PageOutputs() override { Discard(); }

  Under What(const std::string& name, int& error) const override;
  bool SameFile(const std::string& a, const std::string& b) const override { return a == b; }
  bool IsDirectory(const std::string& /*name*/) const override { return false; }

  OutputBytes* Create(const std::string& name, OutputBuffer buffer, int& error) override;
  OutputBytes* CreateStandardOutput(OutputBuffer buffer, int& error) override;
  bool NameAll(std::span<const std::string> names, bool replace, const IsInput& isInput,
               NameFault& fault) override;
  void Discard() override;

 private:
  // One output's bytes: those in the buffer, while it holds them, and the sink's.
  class Bytes final : public OutputBytes {
   public:
    Bytes(PageOutputs& outputs, int id) : outputs_(outputs), id_(id) {}
    std::uint8_t* Room(std::size_t bytes) override;
    void Commit(std::size_t bytes) override;
    void Write(std::span<const std::uint8_t> bytes) override;
    bool Flush() override;
    std::uint64_t Size() const override { return size_; }
    int Error() const override { return error_; }

    int Id() const { return id_; }
    // Whether it was offered for download, under its name.
    bool Offered() const { return offered_; }
    void Offer() { offered_ = true; }

   private:
    // Makes the buffer this output's, writing out what another one left in it. False when that
    // fails (the other output has failed then).
    bool Take();
    // Appends `bytes` to the sink's output; false, and Failed(), on an error.
    bool Append(std::span<const std::uint8_t> bytes);

    PageOutputs& outputs_;
    const int id_;
    std::uint64_t size_ = 0;
    int error_ = 0;
    bool offered_ = false;
  };
  static constexpr std::size_t kBufferSize = 1024 * 1024;

  // Whether a file stands under `name` in the folder: a picked one, or an output of this run.
  bool Taken(const std::string& name) const;

  OutputSink& sink_;
  const PickedFiles& files_;
  std::vector<std::string> named_;
  AlignedBuffer buffer_;
  std::size_t used_ = 0;
  Bytes* holder_ = nullptr;  // whose bytes the buffer holds
  std::vector<std::unique_ptr<Bytes>> outputs_;
};

#include "page_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "error_text.h"
#include "extract_report.h"

PageOutputs::PageOutputs(OutputSink& sink, Wording wording, std::vector<std::string> inputs,
                         Taken taken, std::string beside)
    : sink_(sink),
      wording_(wording),
      inputs_(std::move(inputs)),
      taken_(std::move(taken)),
      beside_(std::move(beside)),
      buffer_(kBufferSize) {}

bool PageOutputs::Fail(Fault fault, const std::string& subject, std::size_t output, int error) {
  if (fault_ == Fault::kNone) {
    fault_ = fault;
    subject_ = subject;
    faulty_ = output;
    error_ = error;
  }
  return false;
}

bool PageOutputs::Add(const std::string& name) {
  if (Failed() || !Flush()) return false;
  if (outputs_.size() >= kMaxOutputs) return Fail(Fault::kTooMany, name, outputs_.size(), 0);
  int error = 0;
  const int id = sink_.Open(error);
  if (id < 0) return Fail(Fault::kCreate, name, outputs_.size(), error != 0 ? error : EIO);
  outputs_.push_back({id, name, name, 0, 0});
  return true;
}

bool PageOutputs::Begin(int track, const std::string& name) {
  return Add(track == 0 ? beside_ : name);
}

bool PageOutputs::Flush() {
  if (used_ > 0 && !outputs_.empty() && !Failed()) {
    const int error = sink_.Append(outputs_.back().id, std::span(buffer_.data(), used_));
    if (error != 0) Fail(Fault::kWrite, outputs_.back().made, outputs_.size() - 1, error);
  }
  used_ = 0;
  return !Failed();
}

std::uint8_t* PageOutputs::Room(std::size_t bytes) {
  if (Failed() || outputs_.empty() || bytes > kBufferSize) return nullptr;
  if (kBufferSize - used_ < bytes && !Flush()) return nullptr;
  return buffer_.data() + used_;
}

void PageOutputs::Write(std::span<const std::uint8_t> bytes, bool inRoom) {
  if (Failed() || outputs_.empty()) return;
  Output& o = outputs_.back();
  ++o.frames;
  o.bytes += bytes.size();
  if (inRoom) {
    used_ += bytes.size();
    return;
  }
  if (kBufferSize - used_ < bytes.size() && !Flush()) return;
  if (bytes.size() > kBufferSize) {
    const int error = sink_.Append(o.id, bytes);
    if (error != 0) Fail(Fault::kWrite, o.made, outputs_.size() - 1, error);
    return;
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool PageOutputs::MayName(const std::string& name, bool replace) {
  if (std::find(inputs_.begin(), inputs_.end(), name) != inputs_.end()) {
    return Fail(Fault::kIsInput, name, outputs_.size(), 0);
  }
  return replace || !taken_(name) || Fail(Fault::kExists, name, outputs_.size(), 0);
}

bool PageOutputs::Finish() {
  if (!Flush()) return false;
  for (const Output& o : outputs_) {
    if (!MayName(o.name, /*replace=*/false)) return false;
  }
  for (const Output& o : outputs_) sink_.Publish(o.id, o.name);
  offered_ = true;
  return true;
}

void PageOutputs::Discard() {
  if (!offered_) {
    for (const Output& o : outputs_) sink_.Discard(o.id);
  }
  outputs_.clear();
}

// The words of dtscd's output set: a sheet's messages all end in "nothing written", and one
// file's say "not written" or "not replaced" where nothing was.
std::pair<std::string, std::string> PageOutputs::Why() const {
  const bool sheet = wording_ == Wording::kSheet;
  const std::string why = ErrorText(error_);
  switch (fault_) {
    case Fault::kNone:
      break;
    case Fault::kTooMany:
      if (sheet) return {subject_, "more outputs than a disc has tracks; nothing written"};
      return {inputs_.front(), TooManyProgrammes()};
    case Fault::kCreate:
      // A further programme's file, made once the scan has begun: the input's business.
      if (!sheet && faulty_ > 0) {
        return {inputs_.front(),
                "cannot create a file beside " + subject_ + " to write into: " + why};
      }
      return {subject_, "cannot create a file beside it to write into: " + why +
                            (sheet ? "; nothing written" : "")};
    case Fault::kWrite:
      return {subject_, "cannot write it: " + why + "; nothing written"};
    case Fault::kIsInput:
      return {subject_, sheet ? "is an input of the sheet; nothing written"
                              : "is the input file; not written"};
    case Fault::kExists:
      return {subject_, "exists; not replaced (-f replaces it)" +
                            std::string(sheet ? "; nothing written" : "")};
  }
  return {};
}

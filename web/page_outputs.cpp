#include "page_outputs.h"

#include <cerrno>
#include <cstring>

bool PageOutputs::Begin(int track, const std::string& name) {
  if (Failed() || !Flush()) return false;
  if (outputs_.size() == kMost) {
    refused_ = name;
    refusal_ = "more outputs than a disc has tracks; nothing written";
    return false;
  }
  int error = 0;
  const int id = sink_.Open(error);
  if (id < 0) {
    error_ = error != 0 ? error : EIO;
    openFailed_ = true;
    refused_ = name;
    return false;
  }
  outputs_.push_back({id, track, name, 0, 0});
  return true;
}

bool PageOutputs::Flush() {
  if (used_ == 0 || outputs_.empty()) return error_ == 0;
  if (error_ == 0) {
    error_ = sink_.Append(outputs_.back().id, std::span(buffer_.data(), used_));
  }
  used_ = 0;
  return error_ == 0;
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
    error_ = sink_.Append(o.id, bytes);
    return;
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void PageOutputs::Publish() {
  for (const Output& o : outputs_) sink_.Publish(o.id, o.name);
  published_ = true;
}

void PageOutputs::Discard() {
  if (!published_) {
    for (const Output& o : outputs_) sink_.Discard(o.id);
  }
  outputs_.clear();
  used_ = 0;
  published_ = false;
}

#include "page_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

PageOutputs::PageOutputs(OutputSink& sink, const PickedFiles& files)
    : sink_(sink), files_(files), buffer_(kBufferSize) {}

bool PageOutputs::Taken(const std::string& name) const {
  return files_.Find(name) < files_.Count() ||
         std::find(named_.begin(), named_.end(), name) != named_.end();
}

OutputPlace::Under PageOutputs::What(const std::string& name, int& /*error*/) const {
  return Taken(name) ? Under::kFile : Under::kNothing;
}

OutputBytes* PageOutputs::Create(const std::string& /*name*/, OutputBuffer /*buffer*/, int& error) {
  int why = 0;
  const int id = sink_.Open(why);
  if (id < 0) {
    error = why != 0 ? why : EIO;
    return nullptr;
  }
  outputs_.push_back(std::make_unique<Bytes>(*this, id));
  return outputs_.back().get();
}

OutputBytes* PageOutputs::CreateStandardOutput(OutputBuffer /*buffer*/, int& error) {
  error = EBADF;
  return nullptr;
}

bool PageOutputs::NameAll(std::span<const std::string> names, bool replace,
                          const IsInput& /*isInput*/, NameFault& fault) {
  // Checked once more, and against each other: two outputs of one name would leave one download
  // behind the other.
  for (std::size_t i = 0; i < names.size() && !replace; ++i) {
    const auto before = names.first(i);
    if (Taken(names[i]) || std::find(before.begin(), before.end(), names[i]) != before.end()) {
      fault = {i, OutputFault::kExists, 0};
      return false;
    }
  }
  for (std::size_t i = 0; i < outputs_.size() && i < names.size(); ++i) {
    sink_.Publish(outputs_[i]->Id(), names[i]);
    outputs_[i]->Offer();
    named_.push_back(names[i]);
  }
  return true;
}

void PageOutputs::Discard() {
  for (const std::unique_ptr<Bytes>& o : outputs_) {
    if (!o->Offered()) sink_.Discard(o->Id());
  }
  outputs_.clear();
  used_ = 0;
  holder_ = nullptr;
}

bool PageOutputs::Bytes::Append(std::span<const std::uint8_t> bytes) {
  const int error = outputs_.sink_.Append(id_, bytes);
  if (error != 0 && error_ == 0) {
    error_ = error;
    SetFailed(true);
  }
  return error_ == 0;
}

bool PageOutputs::Bytes::Flush() {
  if (outputs_.holder_ == this && outputs_.used_ > 0 && error_ == 0) {
    Append(std::span(outputs_.buffer_.data(), outputs_.used_));
  }
  if (outputs_.holder_ == this) outputs_.used_ = 0;
  return error_ == 0;
}

bool PageOutputs::Bytes::Take() {
  Bytes* holder = outputs_.holder_;
  if (holder != this) {
    if (holder != nullptr && !holder->Flush()) return false;
    outputs_.used_ = 0;
    outputs_.holder_ = this;
  }
  return error_ == 0;
}

std::uint8_t* PageOutputs::Bytes::Room(std::size_t bytes) {
  if (!Take() || bytes > kBufferSize) return nullptr;
  if (kBufferSize - outputs_.used_ < bytes && !Flush()) return nullptr;
  return outputs_.buffer_.data() + outputs_.used_;
}

void PageOutputs::Bytes::Commit(std::size_t bytes) {
  outputs_.used_ += bytes;
  size_ += bytes;
}

void PageOutputs::Bytes::Write(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  if (!Take()) return;
  if (kBufferSize - outputs_.used_ < bytes.size() && !Flush()) return;
  if (bytes.size() > kBufferSize) {
    Append(bytes);
    return;
  }
  std::memcpy(outputs_.buffer_.data() + outputs_.used_, bytes.data(), bytes.size());
  outputs_.used_ += bytes.size();
}

#include "hidden_outputs.h"

#include <cerrno>

namespace {

constexpr const char* kHiddenPrefix = ".dtscd-";
// A 176 MB image joined through 64 KiB writes took a fifth longer than its extract without the
// sheet: only a sheet's tracks (and a file's further programmes) have buffers this small; the
// first output, and the tracks joined, keep File's own 1 MiB.
constexpr std::size_t kSmallBuffer = 64 * 1024;

}  // namespace

OutputPlace::Under HiddenOutputs::What(const std::string& name, int& error) const {
  switch (platform::KindOfPath(name)) {
    case platform::PathKind::kMissing:
      return Under::kNothing;
    case platform::PathKind::kFile:
      return Under::kFile;
    case platform::PathKind::kOther:
      return Under::kOther;
    case platform::PathKind::kInvalid:
      return Under::kInvalid;
    case platform::PathKind::kBadName:
      error = platform::LastError();
      return Under::kBadName;
  }
  return Under::kOther;
}

File* HiddenOutputs::FileFor(Output& o, OutputBuffer buffer) {
  if (buffer == OutputBuffer::kRun) return &run_;
  o.own = std::make_unique<File>(buffer == OutputBuffer::kSmall ? kSmallBuffer : File::kBufferSize);
  return o.own.get();
}

OutputBytes* HiddenOutputs::Create(const std::string& name, OutputBuffer buffer, int& error) {
  Output o;
  if (!platform::CreateHidden(name, kHiddenPrefix, o.hidden)) {
    error = platform::LastError();
    return nullptr;
  }
  o.file = FileFor(o, buffer);
  o.file->Adopt(o.hidden.file);
  o.bytes = std::make_unique<FileBytes>(o.file);
  outputs_.push_back(std::move(o));
  return outputs_.back().bytes.get();
}

OutputBytes* HiddenOutputs::CreateStandardOutput(OutputBuffer buffer, int& error) {
  const platform::RawFile raw = platform::DuplicateStandardOutput();
  if (raw == -1) {
    error = platform::LastError();
    return nullptr;
  }
  Output o;
  o.standardOutput = true;
  o.state = State::kNamed;  // it has no name to wait for
  o.file = FileFor(o, buffer);
  o.file->Adopt(raw);
  o.bytes = std::make_unique<FileBytes>(o.file);
  outputs_.push_back(std::move(o));
  return outputs_.back().bytes.get();
}

bool HiddenOutputs::NameAll(std::span<const std::string> names, bool replace,
                            const IsInput& isInput, NameFault& fault) {
  for (std::size_t i = 0; i < outputs_.size() && i < names.size(); ++i) {
    outputs_[i].name = names[i];
  }
  // A signal between two names would leave some outputs named and the rest gone with their
  // hidden files: held back, it ends the run once all are named, or all taken back.
  const platform::InterruptsHeld held;
  if (!CloseAll(fault) || !NameEach(isInput, replace, fault)) return false;
  for (Output& o : outputs_) {
    if (o.standardOutput) continue;
    platform::DropAside(o.hidden, o.old);
    platform::ReleaseHidden(o.hidden);
  }
  return true;
}

bool HiddenOutputs::CloseAll(NameFault& fault) {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& o = outputs_[i];
    if (!o.standardOutput && !platform::KeepHidden(o.hidden)) {
      fault = {i, OutputFault::kName, platform::LastError()};
      return false;
    }
    if (!o.file->Close()) {
      fault = {i, OutputFault::kWrite, o.file->Error()};
      return false;
    }
    if (!o.standardOutput) o.state = State::kClosed;
  }
  return true;
}

bool HiddenOutputs::NameEach(const IsInput& isInput, bool replace, NameFault& fault) {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& o = outputs_[i];
    if (o.standardOutput) continue;
    // Checked once more: an input may have been given an output's name meanwhile.
    OutputFault failed = isInput(o.name) ? OutputFault::kIsInput : OutputFault::kNone;
    int error = 0;
    if (failed == OutputFault::kNone && replace && !platform::SetAside(o.hidden, o.name, o.old)) {
      failed = OutputFault::kName;
      error = platform::LastError();
    }
    if (failed == OutputFault::kNone && !platform::NameHidden(o.hidden, o.name, replace)) {
      error = platform::LastError();
      failed = error == EEXIST ? OutputFault::kExists : OutputFault::kName;
    }
    if (failed != OutputFault::kNone) {
      TakeBack(i);
      fault = {i, failed, error};
      return false;
    }
    o.state = State::kNamed;
  }
  return true;
}

void HiddenOutputs::TakeBack(std::size_t failing) {
  for (std::size_t i = 0; i <= failing && i < outputs_.size(); ++i) {
    Output& o = outputs_[i];
    if (o.standardOutput) continue;
    const bool named = o.state == State::kNamed;
    // An old file that left its name (replaced, or moved aside) gets it back; else a name given
    // to nothing before goes, and a second link to an old file that kept its name.
    if (o.old.moved || (named && !o.old.name.empty())) {
      if (!platform::PutBack(o.hidden, o.name, o.old)) o.lost = platform::LastError();
    } else if (named) {
      platform::RemoveFile(o.name);
    }
    if (o.lost == 0) platform::DropAside(o.hidden, o.old);
    if (named) o.state = State::kGone;
  }
}

void HiddenOutputs::Discard() {
  for (Output& o : outputs_) {
    o.file->Close();
    if (!o.standardOutput) platform::ReleaseHidden(o.hidden);
  }
  outputs_.clear();
}

std::vector<std::pair<std::string, std::string>> HiddenOutputs::Lost() const {
  std::vector<std::pair<std::string, std::string>> lost;
  for (const Output& o : outputs_) {
    if (o.lost != 0) {
      lost.emplace_back(
          o.name, "its old file could not be given its name back: " + platform::ErrorText(o.lost) +
                      "; it is " + o.hidden.place + o.old.name + " now");
    }
  }
  return lost;
}

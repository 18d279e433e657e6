#include "output_set.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "extract_report.h"
#include "options.h"

namespace {

constexpr const char* kHiddenPrefix = ".dtscd-";
constexpr const char* kStandardOutput = "standard output";

}  // namespace

std::string InvalidName(const std::string& name) {
  const std::string why = platform::WindowsNameFault(name);
  return "is not a valid name on Windows" + (why.empty() ? "" : " (" + why + ")");
}

OutputSet::OutputSet(Wording wording, std::vector<std::string> inputs, bool force)
    : wording_(wording), inputs_(std::move(inputs)), force_(force) {}

bool OutputSet::Fail(Fault fault, const std::string& subject, std::size_t output, int error) {
  if (fault_ == Fault::kNone) {
    fault_ = fault;
    subject_ = subject;
    faulty_ = output;
    error_ = error;
  }
  return false;
}

bool OutputSet::IsInput(const std::string& name) const {
  return std::ranges::any_of(
      inputs_, [&name](const std::string& input) { return platform::SameFile(input, name); });
}

bool OutputSet::MayName(const std::string& name, bool replace) {
  if (IsInput(name)) return Fail(Fault::kIsInput, name, kNone, 0);
  switch (platform::KindOfPath(name)) {
    case platform::PathKind::kMissing:
      return true;
    case platform::PathKind::kFile:
      return replace || Fail(Fault::kExists, name, kNone, 0);
    case platform::PathKind::kOther:
      return Fail(Fault::kNotAFile, name, kNone, 0);
    case platform::PathKind::kInvalid:
      return Fail(Fault::kInvalid, name, kNone, 0);
    case platform::PathKind::kBadName:
      return Fail(Fault::kBadName, name, kNone, platform::LastError());
  }
  return false;
}

std::size_t OutputSet::Add(const std::string& name, File* file, std::size_t bufferSize) {
  if (Failed()) return kNone;
  if (outputs_.size() >= kMaxOutputs) {
    Fail(Fault::kTooMany, name, outputs_.size(), 0);
    return kNone;
  }
  Output o;
  o.made = name;
  o.name = name;
  if (!platform::CreateHidden(name, kHiddenPrefix, o.hidden)) {
    Fail(Fault::kCreate, name, outputs_.size(), platform::LastError());
    return kNone;
  }
  if (file == nullptr) {
    o.own = std::make_unique<File>(bufferSize);
    file = o.own.get();
  }
  o.file = file;
  o.file->Adopt(o.hidden.file);
  outputs_.push_back(std::move(o));
  return outputs_.size() - 1;
}

std::size_t OutputSet::AddStandardOutput(File* file) {
  if (Failed()) return kNone;
  const platform::RawFile raw = platform::DuplicateStandardOutput();
  if (raw == -1) {
    Fail(Fault::kCreate, kStandardOutput, outputs_.size(), platform::LastError());
    return kNone;
  }
  Output o;
  o.made = kStandardOutput;
  o.name = kStandardOutput;
  o.standardOutput = true;
  o.state = State::kNamed;  // it has no name to wait for
  if (file == nullptr) {
    o.own = std::make_unique<File>();
    file = o.own.get();
  }
  o.file = file;
  o.file->Adopt(raw);
  outputs_.push_back(std::move(o));
  return outputs_.size() - 1;
}

std::uint8_t* OutputSet::Room(std::size_t i, std::size_t bytes) {
  room_ =
      i < outputs_.size() && fault_ == Fault::kNone ? outputs_[i].file->WriteSpace(bytes) : nullptr;
  roomIn_ = i;
  return room_;
}

void OutputSet::Put(std::size_t i, std::span<const std::uint8_t> frame) {
  if (i < outputs_.size() && fault_ == Fault::kNone) {
    Output& o = outputs_[i];
    if (frame.data() == room_ && i == roomIn_) {
      o.file->Commit(frame.size());
    } else {
      o.file->Write(frame.data(), frame.size());
    }
    ++o.frames;
  }
  room_ = nullptr;
}

bool OutputSet::Flush() {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    File& file = *outputs_[i].file;
    if (!file.Flush()) Fail(Fault::kWrite, outputs_[i].made, i, file.Error());
  }
  return !Failed();
}

bool OutputSet::Finish() {
  if (!Flush()) return false;
  for (const Output& o : outputs_) {
    if (!o.standardOutput && !MayName(o.name, force_)) return false;
  }
  // A signal between two names would leave some outputs named and the rest gone with their
  // hidden files: held back, it ends the run once all are named, or all taken back.
  const platform::InterruptsHeld held;
  if (!CloseAll() || !NameAll()) return false;
  for (Output& o : outputs_) {
    if (o.standardOutput) continue;
    platform::DropAside(o.hidden, o.old);
    platform::ReleaseHidden(o.hidden);
  }
  return true;
}

bool OutputSet::CloseAll() {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& o = outputs_[i];
    if (!o.standardOutput && !platform::KeepHidden(o.hidden)) {
      return Fail(Fault::kName, o.name, i, platform::LastError());
    }
    if (!o.file->Close()) return Fail(Fault::kWrite, o.made, i, o.file->Error());
    if (!o.standardOutput) o.state = State::kClosed;
  }
  return true;
}

bool OutputSet::NameAll() {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    Output& o = outputs_[i];
    if (o.standardOutput) continue;
    // Checked once more: an input may have been given an output's name meanwhile.
    Fault fault = IsInput(o.name) ? Fault::kIsInput : Fault::kNone;
    int error = 0;
    if (fault == Fault::kNone && force_ && !platform::SetAside(o.hidden, o.name, o.old)) {
      fault = Fault::kName;
      error = platform::LastError();
    }
    if (fault == Fault::kNone && !platform::NameHidden(o.hidden, o.name, force_)) {
      error = platform::LastError();
      fault = error == EEXIST ? Fault::kExists : Fault::kName;
    }
    if (fault != Fault::kNone) {
      TakeBack(i);
      return Fail(fault, o.name, i, error);
    }
    o.state = State::kNamed;
  }
  return true;
}

void OutputSet::TakeBack(std::size_t failing) {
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

void OutputSet::Discard() {
  for (Output& o : outputs_) {
    o.file->Close();
    if (!o.standardOutput) platform::ReleaseHidden(o.hidden);
  }
  outputs_.clear();
}

bool OutputSet::Failed() const {
  return fault_ != Fault::kNone ||
         std::ranges::any_of(outputs_, [](const Output& o) { return o.file->Failed(); });
}

OutputSet::Fault OutputSet::FirstFault(std::size_t& output, int& error) const {
  output = faulty_;
  error = error_;
  if (fault_ != Fault::kNone) return fault_;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i].file->Failed()) {
      output = i;
      error = outputs_[i].file->Error();
      return Fault::kWrite;
    }
  }
  return Fault::kNone;
}

int OutputSet::Error() const {
  std::size_t output = kNone;
  int error = 0;
  FirstFault(output, error);
  return error;
}

// The words are those each way of writing has always used: a sheet's messages all end in
// "nothing written", and one file's say "not written" or "not replaced" where nothing was.
void OutputSet::SayWhy() const {
  const bool sheet = wording_ == Wording::kSheet;
  const std::string nothing = sheet ? "; nothing written" : "";
  std::size_t i = kNone;
  int error = 0;
  const Fault fault = FirstFault(i, error);
  switch (fault) {
    case Fault::kNone:
      break;
    case Fault::kTooMany:
      if (sheet) {
        Diagnose(subject_, "more outputs than a disc has tracks; nothing written");
      } else {
        Diagnose(inputs_.front(), TooManyProgrammes());
      }
      break;
    case Fault::kCreate:
    case Fault::kWrite:
      SayWhyNotWritten(fault, i, error);
      break;
    case Fault::kIsInput:
      Diagnose(subject_, sheet ? "is an input of the sheet; nothing written"
                               : "is the input file; not written");
      break;
    case Fault::kExists:
      Diagnose(subject_, "exists; not replaced (-f replaces it)" + nothing);
      break;
    case Fault::kNotAFile:
      Diagnose(subject_, "exists and is not a plain file; not replaced" + nothing);
      break;
    case Fault::kInvalid:
      Diagnose(subject_, InvalidName(subject_) + (sheet ? nothing : "; not written"));
      break;
    case Fault::kBadName:
      Diagnose(subject_, "cannot be a file's name: " + platform::ErrorText(error) +
                             (sheet ? nothing : "; not written"));
      break;
    case Fault::kName:
      Diagnose(subject_, "cannot give the written file this name: " + platform::ErrorText(error) +
                             "; nothing written");
      break;
  }
  for (const Output& o : outputs_) {
    if (o.lost != 0) {
      Diagnose(o.name,
               "its old file could not be given its name back: " + platform::ErrorText(o.lost) +
                   "; it is " + o.hidden.place + o.old.name + " now");
    }
  }
}

void OutputSet::SayWhyNotWritten(Fault fault, std::size_t i, int error) const {
  const bool sheet = wording_ == Wording::kSheet;
  const std::string why = platform::ErrorText(error);
  const Output* o = i < outputs_.size() ? &outputs_[i] : nullptr;
  if (fault == Fault::kCreate) {
    if (subject_ == kStandardOutput) {
      Diagnose(subject_, "cannot write to it: " + why + (sheet ? "" : "; nothing written"));
    } else if (!sheet && i > 0) {
      // A further programme's file, made once the scan has begun: the input's business.
      Diagnose(inputs_.front(),
               "cannot create a file beside " + subject_ + " to write into: " + why);
    } else {
      Diagnose(subject_, "cannot create a file beside it to write into: " + why +
                             (sheet ? "; nothing written" : ""));
    }
  } else if (o != nullptr && o->standardOutput && !sheet) {
    Diagnose(kStandardOutput, "cannot write to it: " + why +
                                  (o->frames > 0 ? "; the stream written is cut short" : ""));
  } else {
    Diagnose(o != nullptr ? o->made : subject_, "cannot write it: " + why + "; nothing written");
  }
}

bool SetWriter::Begin(int /*track*/, const std::string& name) {
  // A 176 MB image joined through 64 KiB writes took a fifth longer than its extract without the
  // sheet: the first output, and the tracks joined, keep File's own 1 MiB.
  constexpr std::size_t kOutputBuffer = 64 * 1024;
  current_ = set_.Add(name.empty() ? beside_ : name, nullptr, kOutputBuffer);
  return current_ != OutputSet::kNone;
}

#include "output_set.h"

#include <algorithm>
#include <utility>

#include "error_text.h"
#include "extract_report.h"

namespace {

constexpr const char* kStandardOutput = "standard output";

}  // namespace

std::string InvalidName(const OutputPlace& place, const std::string& name) {
  const std::string why = place.InvalidWhy(name);
  return "is not a valid name on Windows" + (why.empty() ? "" : " (" + why + ")");
}

OutputSet::OutputSet(OutputPlace& place, Wording wording, std::vector<std::string> inputs,
                     bool force)
    : place_(place), wording_(wording), inputs_(std::move(inputs)), force_(force) {}

bool OutputSet::Fail(OutputFault fault, const std::string& subject, std::size_t output, int error) {
  if (fault_ == OutputFault::kNone) {
    fault_ = fault;
    subject_ = subject;
    faulty_ = output;
    error_ = error;
  }
  return false;
}

bool OutputSet::IsInput(const std::string& name) const {
  return std::any_of(inputs_.begin(), inputs_.end(), [this, &name](const std::string& input) {
    return place_.SameFile(input, name);
  });
}

bool OutputSet::MayName(const std::string& name, bool replace) {
  if (IsInput(name)) return Fail(OutputFault::kIsInput, name, kNone, 0);
  int error = 0;
  switch (place_.What(name, error)) {
    case OutputPlace::Under::kNothing:
      return true;
    case OutputPlace::Under::kFile:
      return replace || Fail(OutputFault::kExists, name, kNone, 0);
    case OutputPlace::Under::kOther:
      return Fail(OutputFault::kNotAFile, name, kNone, 0);
    case OutputPlace::Under::kInvalid:
      return Fail(OutputFault::kInvalid, name, kNone, 0);
    case OutputPlace::Under::kBadName:
      return Fail(OutputFault::kBadName, name, kNone, error);
  }
  return false;
}

std::size_t OutputSet::Add(const std::string& name, OutputBuffer buffer) {
  if (Failed()) return kNone;
  if (outputs_.size() >= kMaxOutputs) {
    Fail(OutputFault::kTooMany, name, outputs_.size(), 0);
    return kNone;
  }
  int error = 0;
  OutputBytes* bytes = place_.Create(name, buffer, error);
  if (bytes == nullptr) {
    Fail(OutputFault::kCreate, name, outputs_.size(), error);
    return kNone;
  }
  bytes->MarkFailureIn(&writeFailed_);
  outputs_.push_back({name, name, bytes, 0, false});
  return outputs_.size() - 1;
}

std::size_t OutputSet::AddStandardOutput(OutputBuffer buffer) {
  if (Failed()) return kNone;
  int error = 0;
  OutputBytes* bytes = place_.CreateStandardOutput(buffer, error);
  if (bytes == nullptr) {
    Fail(OutputFault::kCreate, kStandardOutput, outputs_.size(), error);
    return kNone;
  }
  bytes->MarkFailureIn(&writeFailed_);
  outputs_.push_back({kStandardOutput, kStandardOutput, bytes, 0, true});
  return outputs_.size() - 1;
}

std::uint8_t* OutputSet::Room(std::size_t i, std::size_t bytes) {
  room_ = i < outputs_.size() && fault_ == OutputFault::kNone ? outputs_[i].bytes->Room(bytes)
                                                              : nullptr;
  roomIn_ = i;
  return room_;
}

void OutputSet::Put(std::size_t i, std::span<const std::uint8_t> frame) {
  if (i < outputs_.size() && fault_ == OutputFault::kNone) {
    Output& o = outputs_[i];
    if (frame.data() == room_ && i == roomIn_) {
      o.bytes->Commit(frame.size());
    } else {
      o.bytes->Write(frame);
    }
    ++o.frames;
  }
  room_ = nullptr;
}

bool OutputSet::Flush() {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    OutputBytes& bytes = *outputs_[i].bytes;
    if (!bytes.Flush()) Fail(OutputFault::kWrite, outputs_[i].made, i, bytes.Error());
  }
  return !Failed();
}

bool OutputSet::Finish() {
  if (!Flush()) return false;
  std::vector<std::string> names;
  names.reserve(outputs_.size());
  for (const Output& o : outputs_) {
    if (!o.standardOutput && !MayName(o.name, force_)) return false;
    names.push_back(o.name);
  }
  OutputPlace::NameFault failed;
  const auto isInput = [this](const std::string& name) { return IsInput(name); };
  if (place_.NameAll(names, force_, isInput, failed)) return true;
  const Output& o = outputs_[failed.output];
  // A write fails of the file that was made; a name, of the name it was to take.
  return Fail(failed.fault, failed.fault == OutputFault::kWrite ? o.made : o.name, failed.output,
              failed.error);
}

OutputFault OutputSet::FirstFault(std::size_t& output, int& error) const {
  output = faulty_;
  error = error_;
  if (fault_ != OutputFault::kNone) return fault_;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i].bytes->Failed()) {
      output = i;
      error = outputs_[i].bytes->Error();
      return OutputFault::kWrite;
    }
  }
  return OutputFault::kNone;
}

void OutputSet::SayWhy(RunPrinter& printer) const {
  std::size_t i = kNone;
  int error = 0;
  const OutputFault fault = FirstFault(i, error);
  if (fault != OutputFault::kNone) {
    const auto [subject, message] = Why(fault, i, error);
    printer.Message(Diagnosis(subject, message));
  }
  for (const auto& [name, where] : place_.Lost()) printer.Message(Diagnosis(name, where));
}

// The words are those each way of writing has always used: a sheet's messages all end in
// "nothing written", and one file's say "not written" or "not replaced" where nothing was.
std::pair<std::string, std::string> OutputSet::Why(OutputFault fault, std::size_t i,
                                                   int error) const {
  const bool sheet = wording_ == Wording::kSheet;
  const std::string nothing = sheet ? "; nothing written" : "";
  switch (fault) {
    case OutputFault::kNone:
      break;
    case OutputFault::kTooMany:
      if (sheet) return {subject_, "more outputs than a disc has tracks; nothing written"};
      return {inputs_.front(), TooManyProgrammes()};
    case OutputFault::kCreate:
    case OutputFault::kWrite:
      return WhyNotWritten(fault, i, error);
    case OutputFault::kIsInput:
      return {subject_, sheet ? "is an input of the sheet; nothing written"
                              : "is the input file; not written"};
    case OutputFault::kExists:
      return {subject_, "exists; not replaced (-f replaces it)" + nothing};
    case OutputFault::kNotAFile:
      return {subject_, "exists and is not a plain file; not replaced" + nothing};
    case OutputFault::kInvalid:
      return {subject_, InvalidName(place_, subject_) + (sheet ? nothing : "; not written")};
    case OutputFault::kBadName:
      return {subject_,
              "cannot be a file's name: " + ErrorText(error) + (sheet ? nothing : "; not written")};
    case OutputFault::kName:
      return {subject_,
              "cannot give the written file this name: " + ErrorText(error) + "; nothing written"};
  }
  return {};
}

std::pair<std::string, std::string> OutputSet::WhyNotWritten(OutputFault fault, std::size_t i,
                                                             int error) const {
  const bool sheet = wording_ == Wording::kSheet;
  const std::string why = ErrorText(error);
  const Output* o = i < outputs_.size() ? &outputs_[i] : nullptr;
  if (fault == OutputFault::kCreate) {
    if (subject_ == kStandardOutput) {
      return {subject_, "cannot write to it: " + why + (sheet ? "" : "; nothing written")};
    }
    if (!sheet && i > 0) {
      // A further programme's file, made once the scan has begun: the input's business.
      return {inputs_.front(),
              "cannot create a file beside " + subject_ + " to write into: " + why};
    }
    return {subject_, "cannot create a file beside it to write into: " + why +
                          (sheet ? "; nothing written" : "")};
  }
  if (o != nullptr && o->standardOutput && !sheet) {
    return {kStandardOutput, "cannot write to it: " + why +
                                 (o->frames > 0 ? "; the stream written is cut short" : "")};
  }
  return {o != nullptr ? o->made : subject_, "cannot write it: " + why + "; nothing written"};
}

bool SetWriter::Begin(int /*track*/, const std::string& name) {
  current_ = set_.Add(name.empty() ? beside_ : name, OutputBuffer::kSmall);
  return current_ != OutputSet::kNone;
}

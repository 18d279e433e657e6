// dtscd extract: the stream of each file, whole frames only, as an ordinary (16be) .dts file.
// (Past 400 lines: the writer of a file's programmes and the steps that name its outputs all or
// none belong together; a cue sheet's tracks are in extract_sheet.cpp.)
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "exit_status.h"
#include "extract_sheet.h"
#include "file.h"
#include "format.h"
#include "input.h"
#include "options.h"
#include "platform.h"
#include "problems.h"
#include "survey.h"
#include "verbs.h"

const char* const kExtractUsage =
    "Usage: dtscd extract [-f] [--join] [-o OUT] FILE...\n"
    "Writes the DTS stream of each FILE (a stream in any form, or a WAVE or FLAC file such as a\n"
    "rip; - is standard input) in the 16be form of an ordinary .dts file: every whole frame,\n"
    "in order, and nothing else; padding, pauses and damaged frames are left out. The output\n"
    "is FILE.dts, never FILE itself; a FILE of several programmes (tracks between pauses, or\n"
    "changes of stream) gives one file for each, FILE.01.dts, FILE.02.dts, ... Tracks\n"
    "without a pause between them (a gapless disc) make one programme; a cue sheet gives\n"
    "their starts. Outputs take their names only once all of them are whole: a run stopped at\n"
    "any moment leaves no file behind.\n"
    "A cue sheet (FILE.cue) gives a file for each track that holds a stream, 'NN - TITLE.dts'\n"
    "in the sheet's directory (or in the directory -o names), each track from its INDEX 01 to\n"
    "the next (on a gapless disc cut at the whole frame nearest each index); with --join, one\n"
    "file, the sheet's name with .dts for .cue (or -o OUT).\n"
    "\n"
    "  -o OUT      write to OUT (one FILE only; several programmes: OUT with .01, .02, ...\n"
    "              before its extension); -o - writes to standard output (never a terminal),\n"
    "              the programmes joined, the summary going to standard error\n"
    "  --join      write the programmes of a FILE back to back into one file\n"
    "  -f          replace an existing output file\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when a stream was found in every FILE and written completely, 1 when\n"
    "not, 2 for wrong usage.\n";

namespace {

// The warnings on standard error after the summary of a stream written from `input`.
void Warn(const std::string& input, const FileReport& report);

// The programmes a file is split into at most: a disc's tracks. More (--join aside) is refused.
constexpr std::size_t kMaxOutputs = 99;

// Frames go to the output as the scanner hands them over, each programme (without --join) to
// an output of its own, a hidden file made beside the output when the programme starts; the
// survey keeps count.
class FrameWriter : public Survey {
 public:
  FrameWriter(File& out, platform::HiddenFile& hidden, const std::string& output, bool join)
      : out_(out), hidden_(hidden), output_(output), join_(join) {}
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;
  ~FrameWriter() override { Discard(); }

  // Whether every write so far succeeded; else `error` and the system's reason.
  bool Failed() const { return current_->Failed() || failed_; }
  std::size_t Outputs() const { return extra_.size() + 1; }
  File& Out(std::size_t i) { return i == 0 ? out_ : *extra_[i - 1].file; }
  platform::HiddenFile& Hidden(std::size_t i) { return i == 0 ? hidden_ : extra_[i - 1].hidden; }
  const std::string& Error() const { return error_; }
  // Closes and removes the extra outputs.
  void Discard() {
    for (Extra& e : extra_) {
      e.file->Close();
      platform::ReleaseHidden(e.hidden);
    }
    extra_.clear();
    current_ = &out_;
  }

 protected:
  void Accept(const dts::Frame& frame, bool newProgramme) override {
    Survey::Accept(frame, newProgramme);
    if (newProgramme && !join_ && Facts().programmeCount > 1 && !failed_) NewOutput();
    // A frame made in the room given for it is there already; any other is copied.
    if (!failed_ && frame.bytes.data() == room_ && current_ == roomIn_) {
      current_->Commit(frame.bytes.size());
    } else if (!failed_) {
      current_->Write(frame.bytes.data(), frame.bytes.size());
    }
    room_ = nullptr;
  }
  // At the end of the output being written: a frame is made where it goes.
  std::uint8_t* Room(std::size_t bytes) override {
    room_ = failed_ ? nullptr : current_->WriteSpace(bytes);
    roomIn_ = current_;
    return room_;
  }

 private:
  struct Extra {
    std::unique_ptr<File> file;
    platform::HiddenFile hidden;
  };

  void NewOutput() {
    if (extra_.size() + 1 >= kMaxOutputs) {
      failed_ = true;
      error_ = "holds more than " + std::to_string(kMaxOutputs) +
               " programmes; nothing written (--join writes them into one file)";
      return;
    }
    // Each further programme's output stays open until all are written: a small buffer each
    // keeps a disc of 99 tracks within a few MiB.
    constexpr std::size_t kProgrammeBuffer = 64 * 1024;
    Extra e{std::make_unique<File>(kProgrammeBuffer), {}};
    if (!platform::CreateHidden(output_, ".dtscd-", e.hidden)) {
      failed_ = true;
      error_ = "cannot create a file beside " + output_ +
               " to write into: " + platform::ErrorText(platform::LastError());
      return;
    }
    e.file->Adopt(e.hidden.file);
    extra_.push_back(std::move(e));
    current_ = extra_.back().file.get();
  }

  File& out_;
  platform::HiddenFile& hidden_;
  const std::string& output_;
  const bool join_;
  File* current_ = &out_;
  // The room last given, and the output it is in.
  std::uint8_t* room_ = nullptr;
  const File* roomIn_ = nullptr;
  std::vector<Extra> extra_;
  bool failed_ = false;
  std::string error_;
};

// OUT's name with ".01" before its extension ("a.wav.01.dts"), or after it when it has none.
std::string NumberedName(const std::string& output, std::size_t number) {
  const std::string digits = (number < 10 ? ".0" : ".") + std::to_string(number);
  const std::size_t slash = output.find_last_of("/\\");
  const std::size_t dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
      (slash != std::string::npos && dot == slash + 1)) {
    return output + digits;
  }
  return output.substr(0, dot) + digits + output.substr(dot);
}

// Refuses an output that would destroy something: the input itself, anything that is not a
// plain file, or (without -f) an existing file. True when it may be written.
bool MayWrite(const std::string& input, const std::string& output, bool force) {
  if (platform::SameFile(input, output)) {
    Diagnose(output, "is the input file; not written");
    return false;
  }
  switch (platform::KindOfPath(output)) {
    case platform::PathKind::kMissing:
      return true;
    case platform::PathKind::kFile:
      if (force) return true;
      Diagnose(output, "exists; not replaced (-f replaces it)");
      return false;
    case platform::PathKind::kOther:
      Diagnose(output, "exists and is not a plain file; not replaced");
      return false;
  }
  return false;
}

// What extract says it wrote.
std::string Summary(const FileReport& report, const std::string& output,
                    const std::vector<std::string>& names) {
  const StreamFacts& f = report.facts;
  std::string summary = "wrote " + Count(f.frames, "frame") + " (" + Count(f.streamBytes, "byte") +
                        ") of 16be from the " + std::string(report.FormName()) + " form to " +
                        output;
  if (names.size() > 1) {
    summary = "wrote " + Count(names.size(), "programme") + ", " + Count(f.frames, "frame") + " (" +
              Count(f.streamBytes, "byte") + ") of 16be from the " +
              std::string(report.FormName()) + " form, to ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Programme* p = i < f.programmes.size() ? &f.programmes[i] : nullptr;
      summary += (i == 0 ? "" : ", ") + names[i];
      if (p != nullptr) summary += " (" + Count(p->frames, "frame") + ")";
    }
  } else if (f.programmeCount > 1) {
    summary += " (" + Count(f.programmeCount, "programme") + " joined)";
  }
  if (f.bytesBefore > 0 || f.bytesAfter > 0) {
    summary += "; left out " + Count(f.bytesBefore, "byte") + " before the first frame and " +
               Count(f.bytesAfter, "byte") + " after the last";
  }
  return summary;
}

// Gives each output its name; a name that cannot be given takes back those given before it.
// False with the `subject` and `failure` to report.
bool NameOutputs(FrameWriter& writer, const std::string& input,
                 const std::vector<std::string>& names, bool force, std::string& subject,
                 std::string& failure) {
  // A signal between two names would leave some outputs named and the rest gone with their
  // hidden files: held back, it ends the run once all are named, or all taken back.
  const platform::InterruptsHeld held;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Checked once more: the input may have been given an output's name meanwhile.
    bool named = !platform::SameFile(input, names[i]);
    int error = 0;
    if (named) {
      named = platform::NameHidden(writer.Hidden(i), names[i], force);
      if (!named) error = platform::LastError();
    }
    if (named) continue;
    for (std::size_t k = 0; k < i; ++k) platform::RemoveFile(names[k]);
    subject = names[i];
    if (error == 0) {
      failure = "is the input file; not written";
    } else if (error == EEXIST) {
      failure = "exists; not replaced (-f replaces it)";
    } else {
      failure = "cannot give the written file this name: " + platform::ErrorText(error) +
                "; nothing written";
    }
    return false;
  }
  return true;
}

// Flushes (or closes) every output; false with the system's error of the first that failed.
bool FlushAll(FrameWriter& writer, int& error) {
  bool done = true;
  for (std::size_t i = 0; i < writer.Outputs(); ++i) {
    if (!writer.Out(i).Flush() && done) {
      done = false;
      error = writer.Out(i).Error();
    }
  }
  return done;
}
bool CloseAll(FrameWriter& writer, int& error) {
  bool done = true;
  for (std::size_t i = 0; i < writer.Outputs(); ++i) {
    if (!writer.Out(i).Close() && done) {
      done = false;
      error = writer.Out(i).Error();
    }
  }
  return done;
}

// Extracts one file. True when its stream was written completely.
// `in` and `out` are the run's, used for one file after another, so that their buffers are made
// once.
bool ExtractFile(Input& in, File& out, const std::string& input, const std::string& output,
                 bool force, bool join) {
  if (!in.Open(input)) {
    Diagnose(input, in.Report().readError + "; nothing written");
    return false;
  }
  // Only what no output may ever be (the input, or what is not a plain file) is refused before
  // the scan: whether OUT itself is written, or OUT.01, OUT.02, ... in its place, the scan
  // tells, and an existing name is refused when the names are given.
  if (!MayWrite(input, output, /*force=*/true)) return false;
  // The stream is written into a hidden file beside the output, which takes the output's name
  // only once the whole stream is there: no half-written file ever stands under any name, and
  // the name is given in one step that, without -f, never replaces anything.
  platform::HiddenFile hidden;
  if (!platform::CreateHidden(output, ".dtscd-", hidden)) {
    Diagnose(output, "cannot create a file beside it to write into: " +
                         platform::ErrorText(platform::LastError()));
    return false;
  }
  out.Adopt(hidden.file);
  FrameWriter writer(out, hidden, output, join);
  in.Scan(writer, /*convert=*/true, [&writer] { return writer.Failed(); });
  const FileReport& report = in.Report();
  int writeError = 0;
  const bool written = FlushAll(writer, writeError);
  auto fail = [&out, &hidden, &writer](const std::string& subject, const std::string& message) {
    writer.Discard();
    out.Close();
    platform::ReleaseHidden(hidden);
    Diagnose(subject, message);
    return false;
  };
  const auto cannotWrite = [](int error) {
    return "cannot write it: " + platform::ErrorText(error) + "; nothing written";
  };
  if (!writer.Error().empty()) return fail(input, writer.Error());
  if (!report.readable) return fail(input, report.readError + "; nothing written");
  if (!written) return fail(output, cannotWrite(writeError));
  if (!report.Found()) return fail(input, "no DTS stream found; nothing written");
  // One output per programme: each name is checked first, then given; a name that cannot be
  // given takes back those given before it.
  std::vector<std::string> names;
  if (writer.Outputs() == 1) {
    names.push_back(output);
  } else {
    for (std::size_t i = 0; i < writer.Outputs(); ++i) {
      names.push_back(NumberedName(output, i + 1));
      if (!MayWrite(input, names.back(), force)) {
        writer.Discard();
        out.Close();
        platform::ReleaseHidden(hidden);
        return false;
      }
    }
  }
  std::string failure;
  std::string subject;
  if (!NameOutputs(writer, input, names, force, subject, failure)) return fail(subject, failure);
  // A file system may report a failed write only at the close (NFS does); the names then go.
  int closeError = 0;
  const bool closed = CloseAll(writer, closeError);
  writer.Discard();
  platform::ReleaseHidden(hidden);
  if (!closed) {
    for (const std::string& name : names) platform::RemoveFile(name);
    Diagnose(output, cannotWrite(closeError));
    return false;
  }

  Diagnose(input, Summary(report, output, names));
  Warn(input, report);
  return true;
}

// Extracts one file to standard output, which cannot take back what it was given: a stream cut
// short by a failure stays cut short, and says so. True when its stream was written completely.
bool ExtractToStandardOutput(Input& in, File& out, const std::string& input) {
  if (!in.Open(input)) {
    Diagnose(input, in.Report().readError + "; nothing written");
    return false;
  }
  const platform::RawFile raw = platform::DuplicateStandardOutput();
  if (raw == -1) {
    Diagnose(
        "standard output",
        "cannot write to it: " + platform::ErrorText(platform::LastError()) + "; nothing written");
    return false;
  }
  out.Adopt(raw);
  // Standard output takes the programmes back to back: there is no name to number.
  platform::HiddenFile none;
  FrameWriter writer(out, none, "standard output", /*join=*/true);
  in.Scan(writer, /*convert=*/true, [&out] { return out.Failed(); });
  const FileReport& report = in.Report();
  const bool written = out.Close();
  const std::string cut = report.facts.frames > 0 ? "; the stream written is cut short" : "";
  if (!report.readable) {
    Diagnose(input, report.readError + (cut.empty() ? "; nothing written" : cut));
    return false;
  }
  if (!written) {
    Diagnose("standard output", "cannot write to it: " + platform::ErrorText(out.Error()) + cut);
    return false;
  }
  if (!report.Found()) {
    Diagnose(input, "no DTS stream found; nothing written");
    return false;
  }
  Diagnose(input, Summary(report, "standard output", {"standard output"}));
  Warn(input, report);
  return true;
}

void Warn(const std::string& input, const FileReport& report) {
  const StreamFacts& f = report.facts;
  if (const std::string cut = CutShortWarning(report); !cut.empty()) Diagnose(input, cut);
  if (f.brokenStretches > 0) {
    Diagnose(input, "warning: dropped " + Count(f.brokenBytes, "byte") + " in " +
                        Count(f.brokenStretches, "broken stretch", "broken stretches") +
                        " between frames, the first at byte " +
                        std::to_string(report.baseOffset + f.firstBroken));
  }
  if (report.flac && report.md5 == Md5::kMismatch) {
    Diagnose(input,
             "warning: the samples do not match the FLAC file's MD5 signature: the file is "
             "damaged, and so may the stream be");
  } else if (report.flac && report.flacDecodeErrors > 0) {
    Diagnose(input, "warning: " + Count(report.flacDecodeErrors, "FLAC frame") +
                        " could not be decoded: the file is damaged, and so may the stream be");
  }
}

}  // namespace

int RunExtract(std::span<const std::string_view> arguments) {
  std::optional<std::string> output;
  bool force = false;
  bool join = false;
  const std::array options = {Value("-o", "--output", output), Flag("-f", "--force", force),
                              Flag("", "--join", join)};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(arguments, options, parsed, error)) return UsageError("extract: " + error);
  if (parsed.help) {
    std::fputs(kExtractUsage, stdout);
    return kExitOk;
  }
  if (parsed.files.empty()) return UsageError("extract: no FILE given");
  if (output && parsed.files.size() > 1) return UsageError("extract: -o takes one FILE only");
  if (!output && std::find(parsed.files.begin(), parsed.files.end(), "-") != parsed.files.end()) {
    return UsageError("extract: standard input (-) has no name to give its output: use -o");
  }

  int status = kExitOk;
  Input in;
  File out;
  if (output == "-") {
    // A stream on a terminal is a screenful of noise, and the terminal's state may suffer.
    if (platform::StdoutIsTerminal()) {
      Diagnose("standard output",
               "is a terminal, where a stream is noise; nothing written "
               "(send it to a file or a pipe: -o - >FILE, or -o - | ...)");
      return kExitFailure;
    }
    const std::string input(parsed.files.front());
    if (const auto done = ExtractSheet(in, input, output, force, join)) {
      return *done ? kExitOk : kExitFailure;
    }
    return ExtractToStandardOutput(in, out, input) ? kExitOk : kExitFailure;
  }
  for (const std::string_view file : parsed.files) {
    const std::string input(file);
    if (const auto done = ExtractSheet(in, input, output, force, join)) {
      if (!*done) status = kExitFailure;
      continue;
    }
    if (!ExtractFile(in, out, input, output.value_or(input + ".dts"), force, join)) {
      status = kExitFailure;
    }
  }
  return status;
}

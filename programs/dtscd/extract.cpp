// dtscd extract: the stream of each file, whole frames only, as an ordinary (16be) .dts file.
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "command_line.h"
#include "file.h"
#include "format.h"
#include "platform.h"
#include "scan_file.h"
#include "verbs.h"

const char* const kExtractUsage =
    "Usage: dtscd extract [-f] [-o OUT] FILE...\n"
    "Writes the DTS stream of each FILE (a stream in any form, or a WAVE file such as a rip)\n"
    "in the 16be form of an ordinary .dts file: every whole frame from the first one found, in\n"
    "order, and nothing else. The output is FILE.dts, never FILE itself. It takes its name\n"
    "only once it is whole: a run stopped at any moment leaves no file behind.\n"
    "\n"
    "  -o OUT      write to OUT (one FILE only)\n"
    "  -f          replace an existing output file\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when a stream was found in every FILE and written completely, 1 when\n"
    "not, 2 for wrong usage.\n";

namespace {

// Frames go to the output as the scanner hands them over; the survey keeps count.
class FrameWriter : public Survey {
 public:
  explicit FrameWriter(File& out) : out_(out) {}

 protected:
  void Accept(const dts::Frame& frame, bool newProgramme) override {
    Survey::Accept(frame, newProgramme);
    out_.Write(frame.bytes.data(), frame.bytes.size());
  }

 private:
  File& out_;
};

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

// Extracts one file. True when its stream was written completely.
// `in` and `out` are the run's, used for one file after another, so that their buffers are made
// once.
bool ExtractFile(InputFile& in, File& out, const std::string& input, const std::string& output,
                 bool force) {
  FileReport report;
  if (!OpenInput(input, in, report)) {
    Diagnose(input, report.readError + "; nothing written");
    return false;
  }
  if (!MayWrite(input, output, force)) return false;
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
  FrameWriter writer(out);
  ScanInput(in, writer, /*convert=*/true, report, [&out] { return out.Failed(); });
  const bool written = out.Flush();
  auto fail = [&out, &hidden](const std::string& subject, const std::string& message) {
    out.Close();
    platform::ReleaseHidden(hidden);
    Diagnose(subject, message);
    return false;
  };
  const auto cannotWrite = [](int error) {
    return "cannot write it: " + platform::ErrorText(error) + "; nothing written";
  };
  if (!report.readable) return fail(input, report.readError + "; nothing written");
  if (!written) return fail(output, cannotWrite(out.Error()));
  if (!report.Found()) return fail(input, "no DTS stream found; nothing written");
  // Checked once more: the input may have been given the output's name meanwhile.
  if (platform::SameFile(input, output)) return fail(output, "is the input file; not written");
  if (!platform::NameHidden(hidden, output, force)) {
    const int error = platform::LastError();
    if (error == EEXIST) return fail(output, "exists; not replaced (-f replaces it)");
    return fail(output, "cannot give the written file this name: " + platform::ErrorText(error) +
                            "; nothing written");
  }
  // A file system may report a failed write only at the close (NFS does); the name then goes.
  const bool closed = out.Close();
  platform::ReleaseHidden(hidden);
  if (!closed) {
    platform::RemoveFile(output);
    Diagnose(output, cannotWrite(out.Error()));
    return false;
  }

  const StreamFacts& f = report.facts;
  std::string summary = "wrote " + Count(f.frames, "frame") + " (" + Count(f.streamBytes, "byte") +
                        ") of 16be from the " + std::string(dts::FormName(*report.form)) +
                        " form to " + output;
  if (f.bytesBefore > 0 || f.bytesAfter > 0) {
    summary += "; left out " + Count(f.bytesBefore, "byte") + " before the first frame and " +
               Count(f.bytesAfter, "byte") + " after the last";
  }
  Diagnose(input, summary);
  if (f.brokenStretches > 0) {
    Diagnose(input, "warning: dropped " + Count(f.brokenBytes, "byte") + " in " +
                        Count(f.brokenStretches, "broken stretch", "broken stretches") +
                        " between frames, the first at byte " +
                        std::to_string(report.baseOffset + f.firstBroken));
  }
  return true;
}

}  // namespace

int RunExtract(std::span<const std::string_view> arguments) {
  std::optional<std::string> output;
  bool force = false;
  const std::array options = {Value("-o", "--output", output), Flag("-f", "--force", force)};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(arguments, options, parsed, error)) return UsageError("extract: " + error);
  if (parsed.help) {
    std::fputs(kExtractUsage, stdout);
    return kExitOk;
  }
  if (parsed.files.empty()) return UsageError("extract: no FILE given");
  if (output && parsed.files.size() > 1) return UsageError("extract: -o takes one FILE only");

  int status = kExitOk;
  InputFile in;
  File out;
  for (const std::string_view file : parsed.files) {
    const std::string input(file);
    if (!ExtractFile(in, out, input, output.value_or(input + ".dts"), force)) {
      status = kExitFailure;
    }
  }
  return status;
}

// dtscd extract: the stream of each file, whole frames only, as an ordinary (16be) .dts file.
// Which output each frame goes to is the disc library's (extraction.h); the files written, the
// output set's (output_set.h); a cue sheet's tracks are in extract_sheet.cpp.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "extract_report.h"
#include "extract_sheet.h"
#include "extraction.h"
#include "file.h"
#include "input.h"
#include "options.h"
#include "output_set.h"
#include "platform.h"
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
void Warn(const std::string& input, const FileReport& report) {
  for (const std::string& warning : FileWarnings(report)) Diagnose(input, warning);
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
  OutputSet outputs(OutputSet::Wording::kFile, {input}, force);
  const auto fail = [&outputs] {
    outputs.SayWhy();
    return false;
  };
  // Only what no output may ever be (the input, or what is not a plain file) is refused before
  // the scan: whether OUT itself is written, or OUT.01, OUT.02, ... in its place, the scan
  // tells, and an existing name is refused when the names are given.
  if (!outputs.MayName(output, /*replace=*/true)) return fail();
  // The stream is written into a hidden file beside the output, which takes the output's name
  // only once the whole stream is there (see output_set.h).
  const std::size_t first = outputs.Add(output, &out);
  if (first == OutputSet::kNone) return fail();
  SetWriter sink(outputs, output, first);
  ProgrammeExtraction writer(sink, join);
  in.Scan(writer, /*convert=*/true, [&outputs] { return outputs.Failed(); });
  const FileReport& report = in.Report();
  if (outputs.Failed()) return fail();
  if (!report.readable) {
    Diagnose(input, report.readError + "; nothing written");
    return false;
  }
  if (!outputs.Flush()) return fail();
  if (!report.Found()) {
    Diagnose(input, "no DTS stream found; nothing written");
    return false;
  }
  // One output per programme, OUT.01, OUT.02, ...; all are named, or none.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    if (outputs.Size() > 1) outputs.Rename(i, NumberedName(output, i + 1));
    names.push_back(outputs.Name(i));
  }
  if (!outputs.Finish()) return fail();

  Diagnose(input, FileSummary(report, output, names));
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
  OutputSet outputs(OutputSet::Wording::kFile, {input}, /*force=*/false);
  const std::size_t only = outputs.AddStandardOutput(&out);
  if (only == OutputSet::kNone) {
    outputs.SayWhy();
    return false;
  }
  // Standard output takes the programmes back to back: there is no name to number.
  SetWriter sink(outputs, "standard output", only);
  ProgrammeExtraction writer(sink, /*join=*/true);
  in.Scan(writer, /*convert=*/true, [&outputs] { return outputs.Failed(); });
  const FileReport& report = in.Report();
  const bool written = outputs.Finish();
  const std::string cut = report.facts.frames > 0 ? "; the stream written is cut short" : "";
  if (!report.readable) {
    Diagnose(input, report.readError + (cut.empty() ? "; nothing written" : cut));
    return false;
  }
  if (!written) {
    outputs.SayWhy();
    return false;
  }
  if (!report.Found()) {
    Diagnose(input, "no DTS stream found; nothing written");
    return false;
  }
  Diagnose(input, FileSummary(report, "standard output", {"standard output"}));
  Warn(input, report);
  return true;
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

// dtscd check: a report on each file, for a person or (--json) for a script.
#include <array>
#include <cstdio>

#include "command_line.h"
#include "report.h"
#include "scan_file.h"
#include "verbs.h"

const char* const kCheckUsage =
    "Usage: dtscd check [--json] FILE...\n"
    "Reports on each FILE, a DTS stream or a WAVE file that carries one: its form, sample\n"
    "rate, channels, frame size, real rate, frames, playing time, where the first frame\n"
    "starts and what lies around the frames; then a verdict, and every problem that keeps it\n"
    "off a CD with what to do about it. With several files, a last line sums up the playing\n"
    "time of the CD-ready ones.\n"
    "\n"
    "  --json      one JSON document instead: an array with an object per file\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when every FILE is CD-ready, 1 when any is not, 2 for wrong usage.\n";

int RunCheck(std::span<const std::string> arguments) {
  bool json = false;
  const std::array options = {Flag("", "--json", json)};
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(arguments, options, parsed, error)) return UsageError("check: " + error);
  if (parsed.help) {
    std::fputs(kCheckUsage, stdout);
    return kExitOk;
  }
  if (parsed.files.empty()) return UsageError("check: no FILE given");

  std::vector<FileReport> reports;
  reports.reserve(parsed.files.size());
  int status = kExitOk;
  for (const std::string& path : parsed.files) {
    Survey survey;
    FileReport& report = reports.emplace_back();
    ScanFile(path, survey, /*convert=*/false, report);
    if (!report.readable) Diagnose(path, report.readError);
    if (!report.CdReady()) status = kExitFailure;
    if (!json) {
      if (reports.size() > 1) std::fputs("\n", stdout);
      std::fputs(ReportText(report).c_str(), stdout);
      std::fflush(stdout);
    }
  }
  if (json) {
    std::fputs(ReportJson(reports).c_str(), stdout);
  } else if (reports.size() > 1) {
    std::fputs("\n", stdout);
    std::fputs(SummaryLine(reports).c_str(), stdout);
  }
  // A report that did not reach its reader is no report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Diagnose("standard output", "cannot write the report");
    return kExitFailure;
  }
  return status;
}

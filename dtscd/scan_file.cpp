/*
 * Turns one path into a filled report: the opened input feeds its bytes to a scanner that writes
 * into the caller's survey, whose facts then go into the report. Both ways out end in
 * FindProblems, called last so that it sees the fields already set.
 */
#include "scan_file.h"

#include "input_file.h"

void ScanFile(const std::string& path, Survey& survey, bool convert, FileReport& report,
              const std::function<bool()>& stop) {
  report = {};
  report.path = path;
  InputFile input;
  if (!input.Open(path)) {
    switch (input.LastError()) {
      case InputFile::OpenError::kBadWave:
        report.wave = true;
        report.readError =
            "it starts as a WAVE file, but holds no fmt and data chunk that can be read";
        break;
      case InputFile::OpenError::kCannotRead:
        report.readError = "reading it failed";
        break;
      default:
        report.readError = "cannot open it";
        break;
    }
    FindProblems(report);
    return;
  }
  report.wave = input.kind() == InputFile::Kind::kWave;
  if (*report.wave) report.format = input.Format();
  report.baseOffset = input.BaseOffset();
  dts::Scanner scanner(survey, dts::kAllForms, convert);
  const bool read = input.Scan(scanner, stop);
  report.readable = read;
  // A scan that fails midway still reports the form and facts gathered so far.
  if (!read) report.readError = "reading it failed";
  report.form = scanner.FoundForm();
  report.facts = survey.Facts();
  FindProblems(report);
}

#include "scan_file.h"

#include "platform.h"

bool OpenInput(const std::string& path, InputFile& input, FileReport& report) {
  report = {};
  report.path = path;
  if (input.Open(path)) {
    report.wave = input.kind() == InputFile::Kind::kWave;
    if (*report.wave) report.format = input.Format();
    report.baseOffset = input.BaseOffset();
    return true;
  }
  switch (input.LastError()) {
    case InputFile::OpenError::kBadWave:
      report.wave = true;
      report.readError =
          "it starts as a WAVE file, but holds no fmt and data chunk that can be read";
      break;
    case InputFile::OpenError::kCannotRead:
      report.readError = "reading it failed: " + platform::ErrorText(input.SystemError());
      break;
    default:
      report.readError = "cannot open it: " + platform::ErrorText(input.SystemError());
      break;
  }
  FindProblems(report);
  return false;
}

void ScanInput(InputFile& input, Survey& survey, bool convert, FileReport& report,
               const std::function<bool()>& stop) {
  dts::Scanner scanner(survey, dts::kAllForms, convert);
  report.readable = input.Scan(scanner, stop);
  survey.Finish();
  if (!report.readable) {
    report.readError = "reading it failed: " + platform::ErrorText(input.SystemError());
  }
  report.form = scanner.FoundForm();
  report.facts = survey.Facts();
  // A data chunk that declares more than the file holds: the file was cut short. (A size of
  // 0xFFFFFFFF is a stream's "unknown", as a pipe writes it.)
  const std::uint64_t declared =
      input.kind() == InputFile::Kind::kWave ? input.DeclaredDataSize() : 0;
  if (report.readable && declared != 0xFFFFFFFF && declared > report.facts.scannedBytes &&
      (!stop || !stop())) {
    report.missingBytes = declared - report.facts.scannedBytes;
  }
  FindProblems(report);
}

void ScanFile(const std::string& path, Survey& survey, bool convert, FileReport& report) {
  InputFile input;
  if (OpenInput(path, input, report)) ScanInput(input, survey, convert, report);
}

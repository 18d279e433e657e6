/*
 * Opens one input, runs its bytes through a StreamFinder into the caller's survey, and gathers the
 * outcome in a FileReport. OpenInput comes first and resets the report; ScanInput may follow only
 * when it returned true, as it builds on the fields set there. Whichever step ends the work calls
 * FindProblems last, because the problem list is derived from the other fields.
 */
#include "scan_file.h"

#include "platform.h"

bool OpenInput(const std::string& path, InputFile& input, FileReport& report) {
  report = {};
  report.path = path;
  if (input.Open(path)) {
    report.flac = input.kind() == InputFile::Kind::kFlac;
    // A FLAC file counts as a wave too, so that later checks treat its samples like a WAVE file's
    // data; only a bare stream gives false.
    report.wave = input.kind() != InputFile::Kind::kStream;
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
    case InputFile::OpenError::kNoFlac:
      report.flac = true;
      report.readError =
          "it is a FLAC file, which this build of dtscd cannot read: it was built "
          "without libFLAC; decode it with 'flac -d' first";
      break;
    case InputFile::OpenError::kBadFlac:
      report.flac = true;
      report.readError =
          "it starts as a FLAC file, but holds no stream of 16-bit samples that can be read";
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
  StreamFinder scanner(survey, convert);
  report.readable = input.Scan(scanner, stop);
  // The survey may still hold back a last frame whose header differs from the one before it. This
  // counts that frame, so Facts() must be read afterwards.
  survey.Finish();
  if (!report.readable) {
    report.readError = input.DecodeFailed()
                           ? "decoding it as FLAC failed midway: the file is damaged or cut short"
                           : "reading it failed: " + platform::ErrorText(input.SystemError());
  }
  if (input.kind() == InputFile::Kind::kWave) {
    const WaveReader& wave = input.Wave();
    report.format = wave.Format();  // when the fmt chunk came after the data, known only now
    report.waveLayout = wave.Layout() == riff::kRf64   ? "RF64"
                        : wave.Layout() == riff::kBw64 ? "BW64"
                                                       : "RIFF";
    report.formatAfterData = wave.FormatAfterData();
    report.dataSizeZero = wave.DataRunsToEnd();
    report.declaredDataSize = wave.DeclaredDataSize();
    report.dataRead = input.DataRead();
    if (input.FormatMissing()) {
      report.readError = "its data chunk comes first, and no fmt chunk follows it";
    }
  }
  if (report.flac) {
    report.md5 = input.Flac().Md5Result();
    report.flacDecodeErrors = input.Flac().DecodeErrors();
  }
  report.form = scanner.FoundForm();
  report.iec61937 = scanner.InBursts();
  report.facts = survey.Facts();
  // A data chunk, or a FLAC file's STREAMINFO, that declares more than the file holds: the file
  // was cut short. (A size of 0xFFFFFFFF is a stream's "unknown", as a pipe writes it; a FLAC
  // count of 0, the encoder's.)
  std::uint64_t declared = 0;
  if (input.kind() == InputFile::Kind::kWave) declared = input.DeclaredDataSize();
  if (input.kind() == InputFile::Kind::kFlac) {
    // 16-bit samples take 2 bytes per channel: 44100 stereo samples make 44100 * 2 * 2 = 176400
    // bytes, comparable with scannedBytes.
    declared = input.Flac().DeclaredSampleCount() * input.Flac().Channels() * 2;
  }
  // A scan ended by `stop` has also read less than declared, so it is asked once more; an empty
  // function is tested first, as calling it would throw. With 1000000 bytes declared and 900000
  // scanned, missingBytes is 100000, which FindProblems reports as kTruncated.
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

// Examiner::Open()'s part for each kind that holds samples of its own coding (FLAC, WavPack, AIFF)
// and for the formats that dtscd names and does not read: each kind's header read, and the words
// of each way it can be refused. Beside examine.cpp, which tells the kinds apart and scans.
#include <string>

#include "error_text.h"
#include "examine.h"
#include "foreign_format.h"
#include "own_sheet.h"
#include "problem_rules.h"
#include "problems.h"

bool Examiner::OpenFlac(bool sheetBeside) {
  kind_ = Kind::kFlac;
  if (samples_.data() == nullptr) samples_ = AlignedBuffer(kSamplePiece);
  // The first bytes are still in the source's buffer: libFLAC reads them from there.
  if (!flac_.Open(*source_, {})) {
    switch (flac_.LastError()) {
      case FlacReader::Error::kNotBuilt:
        report_.flac = true;
        report_.readerMissing = true;
        Refuse(
            "it is a FLAC file, which this build of dtscd cannot read: it was built without "
            "libFLAC; decode it with 'flac -d' first");
        break;
      case FlacReader::Error::kRead:
        // A file that could not be read is of no kind yet.
        Refuse("reading it failed: " + ErrorText(source_->Error()));
        break;
      default:
        report_.flac = true;
        Refuse("it starts as a FLAC file, but holds no stream of 16-bit samples that can be read");
        break;
    }
    return false;
  }
  report_.flac = true;
  report_.wave = true;
  report_.format =
      WaveFormat::Pcm(static_cast<std::uint16_t>(flac_.Channels()), flac_.SampleRate(), 16);
  TakeOwnSheet(flac_.CueSheetBlock(), flac_.CueSheetTag(), OwnSheet::kFlacTag, sheetBeside);
  return true;
}

void Examiner::TakeOwnSheet(const std::optional<cue::CueSheet>& block, std::string_view tag,
                            OwnSheet tagFrom, bool sheetBeside) {
  std::string refused;
  own_ = OwnSheetOf(block, tag, tagFrom, refused);
  report_.ownSheet = own_ ? own_->from : OwnSheet::kNone;
  // Read for a sheet beside it, the report says only what the file holds, not why a tag failed.
  if (!sheetBeside) report_.ownSheetError = refused;
  if (sheetBeside) own_.reset();
}

bool Examiner::OpenWavpack(const ExamineAs& as) {
  kind_ = Kind::kWavpack;
  if (samples_.data() == nullptr) samples_ = AlignedBuffer(kSamplePiece);
  report_.wavpack = true;
  // The first bytes are still in the source's buffer: libwavpack reads them from there.
  if (!wavpack_.Open(*source_, {})) {
    switch (wavpack_.LastError()) {
      case WavpackReader::Error::kNotBuilt:
        report_.readerMissing = true;
        Refuse(
            "it is a WavPack file, which this build of dtscd cannot read: it was built without "
            "libwavpack; decode it with 'wvunpack' first");
        break;
      case WavpackReader::Error::kRead:
        // A file that could not be read is of no kind yet.
        report_.wavpack = false;
        Refuse("reading it failed: " + ErrorText(source_->Error()));
        break;
      case WavpackReader::Error::kLossy:
        // dtscd reads one file forward: the correction file beside it is not read.
        Refuse(
            "it is a hybrid WavPack file, whose samples alone are lossy, not those encoded: "
            "decode it to a WAVE file with its correction file (.wvc) beside it (" +
            formats::CommandLine({"wvunpack", report_.path}) + " reads both)");
        break;
      case WavpackReader::Error::kNot16Bit:
        Refuse("it is a WavPack file of samples other than 16-bit integers, which no CD holds");
        break;
      default:
        Refuse("it starts as a WavPack file, but its first block cannot be read");
        break;
    }
    return false;
  }
  report_.wave = true;
  report_.format =
      WaveFormat::Pcm(static_cast<std::uint16_t>(wavpack_.Channels()), wavpack_.SampleRate(), 16);
  TakeOwnSheet(std::nullopt, as.wavpackSheetTag, OwnSheet::kWavpackTag, !as.sheet.empty());
  return true;
}

bool Examiner::OpenAiff() {
  kind_ = Kind::kAiff;
  if (!aiff_.Open(*source_)) {
    if (aiff_.LastError() == AiffReader::Error::kRead) {
      // A file that could not be read is of no kind yet.
      Refuse("reading it failed: " + ErrorText(source_->Error()));
      return false;
    }
    report_.wave = true;
    report_.aiff = true;
    report_.aifc = aiff_.IsAifc();
    const std::string decode = formats::CommandLine(formats::FfmpegDecodeCommand(report_.path));
    switch (aiff_.LastError()) {
      case AiffReader::Error::kCompressed:
        Refuse("it is an AIFC file whose samples are coded as '" +
               std::string(aiff_.Compression().data(), aiff_.Compression().size()) +
               "', which dtscd does not read: decode it to a WAVE file (" + decode +
               "; no DTS stream comes through a lossy coding)");
        break;
      case AiffReader::Error::kNoSound:
        Refuse("it starts as an AIFF file, but holds no SSND chunk of samples");
        break;
      case AiffReader::Error::kSoundBeforeCommon:
        Refuse(
            "its SSND chunk of samples comes before its COMM chunk, which dtscd must read first "
            "(it reads forward only): write it again as a WAVE file (" +
            decode + ")");
        break;
      default:
        Refuse("it starts as an AIFF file, but holds no COMM chunk that can be read");
        break;
    }
    return false;
  }
  report_.wave = true;
  report_.aiff = true;
  report_.aifc = aiff_.IsAifc();
  report_.format = aiff_.Format();
  report_.baseOffset = aiff_.DataOffset();
  report_.declaredDataSize = aiff_.DeclaredDataSize();
  return true;
}

bool Examiner::NameForeign(const formats::ForeignFormat& format) {
  report_.readable = true;
  report_.wave = false;
  report_.foreign = format;
  report_.foreignCommand = formats::FfmpegCommand(format, report_.path);
  report_.readError = ForeignFormatWords(format, report_.foreignCommand);
  FindProblems(report_);
  return false;
}

#include "examine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "error_text.h"
#include "foreign_format.h"
#include "problem_rules.h"
#include "riff.h"

namespace {

// "RIFF", a size, "WAVE".
constexpr std::size_t kHeadBytes = 12;

bool StartsAsWave(const std::uint8_t* bytes, std::size_t length) {
  return bytes != nullptr && length >= kHeadBytes &&
         (std::memcmp(bytes, "RIFF", 4) == 0 || std::memcmp(bytes, "RF64", 4) == 0 ||
          std::memcmp(bytes, "BW64", 4) == 0) &&
         std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

// Every WAVE file that a rip or a capture may be: dtscd reads what it can.
constexpr WaveReader::Extensions kEveryWave = {
    .sixtyFourBit = true, .formatAfterData = true, .zeroSizeToEnd = true};

// FlacReader::Md5 or WavpackReader::Md5, which say the same.
template <typename ReaderMd5>
Md5 Md5Of(ReaderMd5 md5) {
  switch (md5) {
    case ReaderMd5::kMatches:
      return Md5::kMatches;
    case ReaderMd5::kMismatch:
      return Md5::kMismatch;
    case ReaderMd5::kMissing:
      return Md5::kMissing;
    case ReaderMd5::kUnchecked:
      break;
  }
  return Md5::kUnchecked;
}

// Whether the `tail` of the input, after the last whole frame, which the scanner took for a
// frame cut short since it is too short to hold a header, may be one: it starts with the sync
// word of the stream's `form`, as far as it goes. Where the frames do not start on the
// words of the form (frames of an odd size in 16le, a 14-bit stream off its words), nothing is
// told, and it may.
bool MayStartFrame(dts::Form form, const StreamFacts& f, std::span<const std::uint8_t> tail) {
  constexpr std::size_t kSyncBytes = 6;
  struct Sync {
    std::array<std::uint8_t, kSyncBytes> bytes;
    std::array<std::uint8_t, kSyncBytes> mask;
    std::size_t length;
  };
  Sync sync{};
  const std::uint32_t frameBytes = f.first.frameBytes;
  switch (form) {
    case dts::Form::k16be:
      sync = {{0x7F, 0xFE, 0x80, 0x01}, {0xFF, 0xFF, 0xFF, 0xFF}, 4};
      break;
    case dts::Form::k16le:
      if (frameBytes % 2 != 0) return true;
      sync = {{0xFE, 0x7F, 0x01, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, 4};
      break;
    case dts::Form::k14be:
    case dts::Form::k14le:
      if (f.firstBit != 0 || (8ULL * frameBytes) % 14 != 0) return true;
      sync =
          form == dts::Form::k14be
              ? Sync{{0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, 6}
              : Sync{{0xFF, 0x1F, 0x00, 0xE8, 0xF0, 0x07}, {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF}, 6};
      break;
  }
  for (std::size_t i = 0; i < std::min(tail.size(), sync.length); ++i) {
    if ((tail[i] & sync.mask[i]) != sync.bytes[i]) return false;
  }
  return true;
}

std::string WaveLayout(std::uint32_t layout) {
  if (layout == riff::kRf64) return "RF64";
  return layout == riff::kBw64 ? "BW64" : "RIFF";
}

}  // namespace

FileReport UnreadableReport(const std::string& path, const std::string& why, const ExamineAs& as) {
  FileReport report;
  report.path = path;
  report.sheet = as.sheet;
  report.sheetLine = as.sheetLine;
  report.sheetName = as.sheetName;
  report.readError = why;
  FindProblems(report);
  return report;
}

void PutTracks(FileReport& report, std::vector<SheetTrack> tracks) {
  StreamFacts& f = report.facts;
  f.programmes.clear();
  // What is no stream in a track without one (music, data) is that track's, not damage.
  f.brokenStretches = 0;
  f.brokenBytes = 0;
  for (const SheetTrack& t : tracks) {
    if (t.programme.frames == 0) continue;
    f.programmes.push_back(t.programme);
    if (t.brokenStretches == 0) continue;
    if (f.brokenStretches == 0 || t.firstBroken < f.firstBroken) {
      f.firstBroken = t.firstBroken;
      f.samplesBeforeBroken = t.samplesBeforeBroken;
    }
    f.brokenStretches += t.brokenStretches;
    f.brokenBytes += t.brokenBytes;
  }
  f.programmeCount = f.programmes.size();
  report.tracks = std::move(tracks);
}

void Examiner::Refuse(const std::string& why) {
  report_.readable = false;
  report_.readError = why;
  FindProblems(report_);
}

bool Examiner::Open(ByteSource& source, const std::string& path, const ExamineAs& as) {
  wave_.Close();
  flac_.Close();
  wavpack_.Close();
  aiff_.Close();
  source_ = &source;
  swapPairs_ = false;
  report_ = {};
  report_.path = path;
  report_.sheet = as.sheet;
  report_.sheetLine = as.sheetLine;
  report_.sheetName = as.sheetName;
  report_.sheetNameFound = as.sheetNameFound;
  own_.reset();
  // The first bytes tell the kinds apart; they stay in the source's buffer, to be read once by
  // whichever reading follows, so that a pipe serves as well as a file. A foreign format may
  // need a few KiB to be named (an ID3 tag before it, transport packets).
  const std::size_t head = source.Lookahead(std::min(formats::kBytesToName, source.BufferSize()));
  if (source.Failed()) {
    Refuse("reading it failed: " + ErrorText(source.Error()));
    return false;
  }
  const std::uint8_t* first = source.Peek(head);
  const auto bytes = first != nullptr ? std::span<const std::uint8_t>(first, head)
                                      : std::span<const std::uint8_t>();
  if (FlacReader::StartsAsFlac(bytes)) return OpenFlac(!as.sheet.empty());
  if (WavpackReader::StartsAsWavpack(bytes)) return OpenWavpack(as);
  if (AiffReader::StartsAsAiff(bytes)) return OpenAiff();
  if (!StartsAsWave(first, head)) {
    if (const auto foreign = formats::NameForeignFormat(bytes)) return NameForeign(*foreign);
    kind_ = Kind::kStream;
    report_.wave = false;
    if (as.raw != ExamineAs::Raw::kNo) {
      // A BINARY image holds what a WAVE file's data holds; a MOTOROLA one, each value swapped.
      report_.rawImage = true;
      report_.wave = true;
      report_.format = WaveFormat::Pcm(2, 44100, 16);
      swapPairs_ = as.raw == ExamineAs::Raw::kBigEndian;
      report_.rawBigEndian = swapPairs_;
    }
    return true;
  }
  kind_ = Kind::kWave;
  if (!wave_.Open(source, kEveryWave)) {
    // A file that could not be read is of no kind yet.
    if (wave_.Failed()) {
      Refuse("reading it failed: " + ErrorText(wave_.Error()));
    } else {
      report_.wave = true;
      Refuse("it starts as a WAVE file, but holds no fmt and data chunk that can be read");
    }
    return false;
  }
  report_.wave = true;
  report_.format = wave_.Format();
  report_.baseOffset = wave_.DataOffset();
  return true;
}

void Examiner::Push(StreamFinder& finder, std::span<const std::uint8_t> bytes) {
  finder.Push(bytes);
  // The last bytes of the input, which may be the start of a frame cut short, or stray bytes.
  const std::size_t keep = std::min(bytes.size(), tail_.size());
  const std::size_t stay = std::min(tailBytes_, tail_.size() - keep);
  std::memmove(tail_.data(), tail_.data() + tailBytes_ - stay, stay);
  std::memcpy(tail_.data() + stay, bytes.data() + bytes.size() - keep, keep);
  tailBytes_ = stay + keep;
}

void Examiner::PushStream(StreamFinder& finder, const std::function<bool()>& stop) {
  ByteSource& source = *source_;
  for (;;) {
    // Scanned where the source's buffer holds them, a buffer full at a time, the first bytes
    // included; fewer is the end of the input, or a failure.
    const std::size_t n = source.Lookahead(source.BufferSize());
    std::uint8_t* bytes = n > 0 ? source.Peek(n) : nullptr;
    if (bytes != nullptr) {
      // In place: the bytes are consumed once pushed. Only the last piece can be odd.
      for (std::size_t i = 0; swapPairs_ && i + 1 < n; i += 2) std::swap(bytes[i], bytes[i + 1]);
      Push(finder, std::span<const std::uint8_t>(bytes, n));
      source.Consume(n);
    }
    if (n < source.BufferSize() || source.Failed() || stop()) return;
  }
}

void Examiner::PushWaveData(StreamFinder& finder, const std::function<bool()>& stop) {
  // Scanned where the source's buffer holds them, whatever it holds at a time: the scanner takes
  // pieces of any size, so nothing is copied, not even where the data's start puts a block's
  // end inside the buffer.
  for (;;) {
    const std::uint8_t* piece = nullptr;
    const std::size_t n = wave_.ReadBuffered(source_->BufferSize(), piece);
    if (n > 0) {
      Push(finder, std::span<const std::uint8_t>(piece, n));
      report_.dataRead += n;
    }
    if (n == 0 || wave_.Failed() || stop()) return;
  }
}

void Examiner::PushAiffData(StreamFinder& finder, const std::function<bool()>& stop) {
  // As a WAVE file's data, where the source's buffer holds it, turned little-endian there.
  for (;;) {
    const std::uint8_t* piece = nullptr;
    const std::size_t n = aiff_.ReadBuffered(source_->BufferSize(), piece);
    if (n > 0) {
      Push(finder, std::span<const std::uint8_t>(piece, n));
      report_.dataRead += n;
    }
    if (n == 0 || stop()) return;
  }
}

template <typename Reader>
void Examiner::PushSamples(Reader& reader, StreamFinder& finder,
                           const std::function<bool()>& stop) {
  for (;;) {
    const std::size_t n = reader.Read(samples_.data(), kSamplePiece);
    if (n > 0) {
      Push(finder, std::span<const std::uint8_t>(samples_.data(), n));
      report_.dataRead += n;
    }
    if (n < kSamplePiece || stop()) break;
  }
}

void Examiner::Scan(Survey& survey, bool convert, const std::function<bool()>& stop) {
  ScanInto(survey, convert, stop, nullptr);
}

void Examiner::Scan(TrackSurvey& survey, bool convert, const std::function<bool()>& stop) {
  ScanInto(survey, convert, stop, &survey);
}

void Examiner::ScanInto(Survey& survey, bool convert, const std::function<bool()>& stop,
                        const TrackSurvey* tracks) {
  ByteSource& source = *source_;
  FileReport& r = report_;
  // Scanned without the sheet it holds, the file's tracks are not read: the report claims none.
  if (tracks == nullptr && own_) r.ownSheet = OwnSheet::kNone;
  tailBytes_ = 0;
  StreamFinder finder(survey, convert);
  // Whether reading stopped on a failure of the file, of the FLAC decoder (its bytes were read,
  // but are no FLAC stream from some point on), or for want of a fmt chunk after the data.
  bool decodeFailed = false;
  bool formatMissing = false;
  switch (kind_) {
    case Kind::kStream:
      PushStream(finder, stop);
      break;
    case Kind::kFlac:
      survey.WatchSilenced(&flac_.SilencedRanges());
      PushSamples(flac_, finder, stop);
      // The end of the samples is where the MD5 is checked; a decoder that stopped before it
      // failed.
      decodeFailed = flac_.LastError() != FlacReader::Error::kNone && !source.Failed();
      flac_.Close();
      r.md5 = Md5Of(flac_.Md5Result());
      r.decodeErrors = flac_.DecodeErrors();
      break;
    case Kind::kWavpack:
      PushSamples(wavpack_, finder, stop);
      decodeFailed = wavpack_.LastError() != WavpackReader::Error::kNone && !source.Failed();
      r.md5 = Md5Of(wavpack_.Md5Result());
      r.decodeErrors = wavpack_.DecodeErrors();  // libwavpack's count, gone once it is closed
      wavpack_.Close();
      break;
    case Kind::kAiff:
      PushAiffData(finder, stop);
      aiff_.Close();
      break;
    case Kind::kWave:
      PushWaveData(finder, stop);
      // A format that came after the data is read now; a file without one is no WAVE file.
      if (!source.Failed() && !stop() && !wave_.FinishData() && !source.Failed()) {
        formatMissing = true;
      }
      r.format = wave_.Format();  // when the fmt chunk came after the data, known only now
      r.waveLayout = WaveLayout(wave_.Layout());
      r.formatAfterData = wave_.FormatAfterData();
      r.dataSizeZero = wave_.DataRunsToEnd();
      r.declaredDataSize = wave_.DeclaredDataSize();
      wave_.Close();
      break;
  }
  const bool stopped = stop();
  if (!stopped) finder.Finish();
  survey.Finish();
  if (const auto form = finder.FoundForm();
      form && survey.Facts().cutFrame && survey.Facts().bytesAfter <= tailBytes_ &&
      !MayStartFrame(*form, survey.Facts(),
                     std::span(tail_.data() + tailBytes_ - survey.Facts().bytesAfter,
                               survey.Facts().bytesAfter))) {
    survey.NoCutFrame();
  }

  r.readable = !source.Failed() && !decodeFailed && !formatMissing;
  if (decodeFailed) {
    r.readError = std::string("decoding it as ") + (r.flac ? "FLAC" : "WavPack") +
                  " failed midway: the file is damaged or cut short";
  } else if (source.Failed()) {
    r.readError = "reading it failed: " + ErrorText(source.Error());
  } else if (formatMissing) {
    r.readError = "its data chunk comes first, and no fmt chunk follows it";
  }
  r.form = finder.FoundForm();
  r.iec61937 = finder.InBursts();
  r.facts = survey.Facts();
  // A data chunk, an AIFF file's COMM chunk, or a FLAC file's STREAMINFO (a WavPack file's first
  // block), that declares more than the file holds: the file was cut short. (A size of
  // 0xFFFFFFFF is a stream's "unknown", as a pipe writes it; a FLAC or WavPack count of 0, the
  // encoder's.)
  std::uint64_t declared = 0;
  if (kind_ == Kind::kWave || kind_ == Kind::kAiff) declared = r.declaredDataSize;
  if (kind_ == Kind::kFlac) declared = flac_.DeclaredSampleCount() * flac_.Channels() * 2;
  if (kind_ == Kind::kWavpack) {
    declared = wavpack_.DeclaredSampleCount() * wavpack_.Channels() * 2;
  }
  if (r.readable && declared != 0xFFFFFFFF && declared > r.facts.scannedBytes && !stopped) {
    r.missingBytes = declared - r.facts.scannedBytes;
  }
  if (tracks != nullptr) PutTracks(r, tracks->Tracks(r.facts.scannedBytes));
  FindProblems(r);
}

#include "survey.h"

#include <algorithm>

bool SameKind(const dts::CoreHeader& a, const dts::CoreHeader& b) {
  return a.sampleRate == b.sampleRate && a.TotalChannels() == b.TotalChannels() &&
         a.channelArrangement == b.channelArrangement && a.frameBytes == b.frameBytes &&
         a.SamplesPerFrame() == b.SamplesPerFrame();
}

void Survey::OnFrame(const dts::Frame& frame) {
  facts_.scannedBytes = std::max(facts_.scannedBytes, frame.offset + frame.length);
  const bool backToBack = lastWasFrame_;  // or with padding between them
  lastWasFrame_ = true;
  if (held_) {
    const dts::Frame held = *held_;
    held_.reset();
    if (backToBack && !SameKind(held.header, frame.header)) {
      // Unlike the frames on both sides: damaged, not a new stream.
      ++facts_.damagedFrames;
      if (facts_.brokenStretches == 0) {
        facts_.firstBroken = held.offset;
        facts_.samplesBeforeBroken = facts_.samples;
      }
      ++facts_.brokenStretches;
      facts_.brokenBytes += held.length;
    } else {
      Take(held, facts_.frames > 0 && SameKind(held.header, last_));
    }
  }
  // Frame after frame of one kind is the common case: one comparison each.
  const bool same = facts_.frames > 0 && SameKind(frame.header, last_);
  // A frame unlike the last one, right after it, waits: the next frame tells a change of stream
  // from a damaged header.
  if (!same && facts_.frames > 0 && backToBack && !pauseBefore_) {
    held_ = frame;
    heldBytes_.assign(frame.bytes.begin(), frame.bytes.end());
    held_->bytes = heldBytes_;
    return;
  }
  Take(frame, same);
}

void Survey::Release() {
  if (!held_) return;
  const dts::Frame held = *held_;
  held_.reset();
  Take(held, facts_.frames > 0 && SameKind(held.header, last_));
}

void Survey::Finish() { Release(); }

void Survey::Take(const dts::Frame& frame, bool sameKind) {
  StreamFacts& f = facts_;
  const dts::CoreHeader& h = frame.header;
  const bool newProgramme = !sameKind || pauseBefore_;
  if (f.frames == 0) {
    f.first = h;
    f.firstOffset = frame.offset;
    f.firstBit = frame.bit;
  }
  if (newProgramme) {
    ++f.programmeCount;
    if (f.programmes.size() < kMaxListed) {
      Programme p;
      p.header = h;
      p.offset = frame.offset;
      p.bit = frame.bit;
      p.samplesBefore = f.samples;
      f.programmes.push_back(p);
    }
  }
  ++f.frames;
  const auto samples = static_cast<std::uint64_t>(h.SamplesPerFrame());
  f.samples += samples;
  f.streamBytes += h.frameBytes;
  // The 14-bit carriage moves 14 x 2 bits per CD sample: 3.5 bytes of stream.
  const bool offCdRate = 2 * static_cast<std::uint64_t>(h.frameBytes) != 7 * samples;
  if (offCdRate) f.offCdRate = true;
  if (f.programmeCount <= kMaxListed) {
    Programme& p = f.programmes.back();
    ++p.frames;
    p.samples += samples;
    p.streamBytes += h.frameBytes;
    if (offCdRate) p.offCdRate = true;
  }
  if (!sameKind) last_ = h;  // else the same in all SameKind compares
  lastLength_ = frame.length;
  pauseBefore_ = false;
  Accept(frame, newProgramme);
}

void Survey::Accept(const dts::Frame& /*frame*/, bool /*newProgramme*/) {}

void Survey::OnGap(const dts::Gap& gap) {
  Skipped(gap);
  // Padding keeps the frames on its two sides neighbours; any other gap parts them.
  const bool padding = gap.kind == dts::Gap::Kind::kSilence && gap.length < lastLength_;
  if (!padding) {
    Release();
    lastWasFrame_ = false;
  }
  StreamFacts& f = facts_;
  f.scannedBytes = std::max(f.scannedBytes, gap.offset + gap.length);
  switch (gap.kind) {
    case dts::Gap::Kind::kLeading:
      f.bytesBefore += gap.length;
      f.leadingZero = gap.allZero;
      break;
    case dts::Gap::Kind::kBroken:
      if (f.brokenStretches == 0) {
        f.firstBroken = gap.offset + gap.intactBytes;
        f.samplesBeforeBroken = f.samples;
      }
      ++f.brokenStretches;
      f.brokenBytes += gap.length;
      break;
    case dts::Gap::Kind::kSilence:
      // Zeros as long as a frame or longer are a pause between programmes; shorter ones pad
      // the frame before.
      if (gap.length >= lastLength_) {
        ++f.pauses;
        f.pauseBytes += gap.length;
        pauseBefore_ = true;
      } else {
        f.paddingBytes += gap.length;
      }
      break;
    case dts::Gap::Kind::kTrailing:
      f.bytesAfter += gap.length;
      f.cutFrame = gap.cutFrame;
      break;
  }
}

double FileReport::SecondsAt(std::uint64_t offset, std::uint64_t samplesBefore) const {
  if (wave.value_or(false)) {
    const std::uint64_t sample = offset / 4;  // a CD sample holds 4 bytes
    return static_cast<double>(sample) / 44100;
  }
  return facts.first.sampleRate > 0 ? static_cast<double>(samplesBefore) / facts.first.sampleRate
                                    : 0;
}

std::vector<Problem> ProgrammeProblems(const Programme& p) {
  std::vector<Problem> problems;
  if (p.header.sampleRate != 44100) problems.push_back(Problem::kSampleRate);
  if (p.offCdRate) problems.push_back(Problem::kCdRate);
  if (p.Seconds() < kShortestTrackSeconds) problems.push_back(Problem::kShort);
  return problems;
}

double SheetSeconds(const SheetTrack& track) {
  return static_cast<double>(track.length) / (4.0 * 44100);
}

std::vector<Problem> TrackProblems(const SheetTrack& track) {
  std::vector<Problem> problems = ProgrammeProblems(track.programme);
  std::erase(problems, Problem::kShort);
  if (track.broken) problems.push_back(Problem::kBrokenFrames);
  if (SheetSeconds(track) < kShortestTrackSeconds) problems.push_back(Problem::kShort);
  return problems;
}

std::uint64_t FileReport::LostSamples() const {
  if (!wave.value_or(false) || !Found() || facts.bytesBefore == 0 || facts.leadingZero) return 0;
  // What a frame takes in the samples: 16/14 of its bytes in a 14-bit carriage.
  const std::uint64_t carried = form && dts::IsFourteenBit(*form)
                                    ? (8ULL * facts.first.frameBytes + 13) / 14 * 2
                                    : facts.first.frameBytes;
  return facts.bytesBefore < carried ? static_cast<std::uint64_t>(facts.first.SamplesPerFrame())
                                     : 0;
}

double FileReport::Seconds() const {
  if (!Found() || facts.first.sampleRate == 0) return 0;
  return static_cast<double>(facts.samples) / facts.first.sampleRate;
}

double FileReport::Kbps() const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(facts.streamBytes) * 8 / seconds / 1000 : 0;
}

std::uint64_t FileReport::UnwrappedJunkBits() const {
  return facts.firstOffset / 2 * 14 + static_cast<std::uint64_t>(facts.firstBit);
}

std::string_view FileReport::FormName() const {
  if (iec61937) return "iec61937";
  return form ? dts::FormName(*form) : "";
}

bool FileReport::CdReadyOnceExtracted() const {
  if (!Found()) return false;
  for (const Problem p : problems) {
    switch (p) {
      case Problem::kStreamForm:
      case Problem::kLeadingBytes:
      case Problem::kWaveCarriage:
      case Problem::kWaveFormat:
      case Problem::kOffset:
      case Problem::kOffGrid:
        break;
      default:
        return false;
    }
  }
  return true;
}

bool IsCdFormat(const WaveFormat& format) {
  return format.formatTag == 1 && format.channels == 2 && format.sampleRate == 44100 &&
         format.bitsPerSample == 16;
}

namespace {

// Whatever else a FLAC file's samples show, they may not be the ones that were ripped.
void AddDamaged(FileReport& r) {
  if (r.flac && (r.md5 == FlacReader::Md5::kMismatch || r.flacDecodeErrors > 0)) {
    r.problems.push_back(Problem::kDamaged);
  }
}

// In the CD's carriage, a first frame inside a word was wrapped with bytes before it: the frames
// sit off the 14-bit words where a receiver looks.
bool WrappedAfterBytes(const FileReport& r) {
  return *r.form == dts::Form::k14le && r.facts.firstBit != 0;
}

// Some programme is not at the CD's 44100 Hz.
bool OtherRate(const StreamFacts& f) {
  return f.first.sampleRate != 44100 ||
         std::any_of(f.programmes.begin(), f.programmes.end(),
                     [](const Programme& p) { return p.header.sampleRate != 44100; });
}

// Some programme plays under the shortest track a CD may hold; of a cue sheet's image, some
// track with a stream is that short by the sheet.
bool ShortProgramme(const FileReport& r) {
  const StreamFacts& f = r.facts;
  if (!r.tracks.empty()) {
    return std::any_of(r.tracks.begin(), r.tracks.end(), [](const SheetTrack& t) {
      return t.programme.frames > 0 && SheetSeconds(t) < kShortestTrackSeconds;
    });
  }
  return f.programmes.empty() ||
         std::any_of(f.programmes.begin(), f.programmes.end(),
                     [](const Programme& p) { return p.Seconds() < kShortestTrackSeconds; });
}

// wavunwrap's output can be decoded only where the frame starts on a whole byte of it, and at
// all only where the stream's words are the samples' own (an even byte of the data).
bool OffGrid(const FileReport& r) {
  return *r.form == dts::Form::k14le &&
         (r.facts.firstOffset % 2 != 0 || r.UnwrappedJunkBits() % 8 != 0);
}

}  // namespace

void FindProblems(FileReport& r) {
  r.problems.clear();
  auto add = [&r](Problem p) { r.problems.push_back(p); };
  if (!r.readable) {
    add(Problem::kUnreadable);
    return;
  }
  AddDamaged(r);
  const bool wave = r.wave.value_or(false);
  if (!r.Found()) {
    add(Problem::kNoStream);
    if (wave && !IsCdFormat(r.format)) add(Problem::kWaveFormat);
    return;
  }
  const StreamFacts& f = r.facts;
  if (OtherRate(f)) add(Problem::kSampleRate);
  if (f.offCdRate) add(Problem::kCdRate);
  if (!wave && r.FormName() != "16be") add(Problem::kStreamForm);
  if (wave ? WrappedAfterBytes(r) : f.bytesBefore > 0) add(Problem::kLeadingBytes);
  if (wave && *r.form != dts::Form::k14le) add(Problem::kWaveCarriage);
  if (wave && !IsCdFormat(r.format)) add(Problem::kWaveFormat);
  if (wave && (f.firstOffset != 0 || f.firstBit != 0)) {
    add(Problem::kOffset);
    if (OffGrid(r)) add(Problem::kOffGrid);
  }
  if (f.brokenStretches > 0) add(Problem::kBrokenFrames);
  if (ShortProgramme(r)) add(Problem::kShort);
  if (f.cutFrame || r.missingBytes > 0) add(Problem::kTruncated);
}

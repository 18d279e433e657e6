#include "survey.h"

void Survey::OnFrame(const dts::Frame& frame) {
  StreamFacts& f = facts_;
  const dts::CoreHeader& h = frame.header;
  if (f.frames == 0) {
    f.first = h;
    f.firstOffset = frame.offset;
    f.firstBit = frame.bit;
  } else if (!f.firstMixed &&
             (h.sampleRate != f.first.sampleRate || h.TotalChannels() != f.first.TotalChannels() ||
              h.channelArrangement != f.first.channelArrangement ||
              h.frameBytes != f.first.frameBytes ||
              h.SamplesPerFrame() != f.first.SamplesPerFrame())) {
    f.firstMixed = frame.offset;
  }
  ++f.frames;
  f.samples += static_cast<std::uint64_t>(h.SamplesPerFrame());
  f.streamBytes += h.frameBytes;
  // The 14-bit carriage moves 14 x 2 bits per CD sample: 3.5 bytes of stream.
  if (2 * static_cast<std::uint64_t>(h.frameBytes) !=
      7 * static_cast<std::uint64_t>(h.SamplesPerFrame())) {
    f.offCdRate = true;
  }
}

void Survey::OnGap(const dts::Gap& gap) {
  StreamFacts& f = facts_;
  switch (gap.kind) {
    case dts::Gap::Kind::kLeading:
      f.bytesBefore += gap.length;
      break;
    case dts::Gap::Kind::kBroken:
      if (f.brokenStretches == 0) f.firstBroken = gap.offset;
      ++f.brokenStretches;
      f.brokenBytes += gap.length;
      break;
    case dts::Gap::Kind::kTrailing:
      f.bytesAfter += gap.length;
      break;
  }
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
  if (f.first.sampleRate != 44100) add(Problem::kSampleRate);
  if (f.offCdRate) add(Problem::kCdRate);
  if (!wave && r.FormName() != "16be") add(Problem::kStreamForm);
  if (wave ? WrappedAfterBytes(r) : f.bytesBefore > 0) add(Problem::kLeadingBytes);
  if (wave && *r.form != dts::Form::k14le) add(Problem::kWaveCarriage);
  if (wave && !IsCdFormat(r.format)) add(Problem::kWaveFormat);
  if (wave && (f.firstOffset != 0 || f.firstBit != 0)) {
    add(Problem::kOffset);
    // wavunwrap's output can be decoded only where the frame starts on a whole byte of it, and
    // at all only where the stream's words are the samples' own (an even byte of the data).
    if (*r.form == dts::Form::k14le && (f.firstOffset % 2 != 0 || r.UnwrappedJunkBits() % 8 != 0)) {
      add(Problem::kOffGrid);
    }
  }
  if (f.brokenStretches > 0) add(Problem::kBrokenFrames);
  if (r.Seconds() < kShortestTrackSeconds) add(Problem::kShort);
  if (f.firstMixed) add(Problem::kMixedFrames);
}

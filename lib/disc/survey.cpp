#include "survey.h"

#include <algorithm>

bool SameKind(const dts::CoreHeader& a, const dts::CoreHeader& b) {
  return a.sampleRate == b.sampleRate && a.TotalChannels() == b.TotalChannels() &&
         a.channelArrangement == b.channelArrangement && a.frameBytes == b.frameBytes &&
         a.SamplesPerFrame() == b.SamplesPerFrame();
}

namespace {

// A header that only a stream's last frame may have: a termination frame, or a short one (fewer
// than the 32 samples a block holds in its last block). A decoder refuses such a frame with the
// stream going on after it (ffmpeg does), so there it is a header hit by damage.
bool OnlyLast(const dts::CoreHeader& h) { return !h.normalFrame || h.deficitSamples != 31; }

}  // namespace

void Survey::OnFrame(const dts::Frame& frame) {
  facts_.scannedBytes = std::max(facts_.scannedBytes, frame.offset + frame.length);
  if (silenced_ != nullptr) {
    if (const auto from = Silenced(frame.offset, frame.offset + frame.length)) {
      LostToSilence(frame.offset, frame.length, *from);
      return;
    }
    inSilenced_ = false;
  }
  const bool backToBack = lastWasFrame_;  // or with padding between them
  lastWasFrame_ = true;
  if (held_) {
    const dts::Frame held = *held_;
    held_.reset();
    const bool sameAsNext = SameKind(held.header, frame.header);
    if (backToBack && (OnlyLast(held.header) ? sameAsNext : !sameAsNext)) {
      // Unlike the frames on both sides, or a last frame's header with its stream going on:
      // damaged, not a new stream, nor the stream's end.
      ++facts_.damagedFrames;
      if (facts_.brokenStretches == 0) {
        facts_.firstBroken = held.offset;
        facts_.samplesBeforeBroken = facts_.samples;
      }
      ++facts_.brokenStretches;
      facts_.brokenBytes += held.length;
      MarkLacking();
      Broke(held.offset, held.length, false);
    } else {
      Take(held, facts_.frames > 0 && SameKind(held.header, last_));
    }
  }
  // Frame after frame of one kind is the common case: one comparison each.
  const bool same = facts_.frames > 0 && SameKind(frame.header, last_);
  // A frame unlike the last one, right after it, waits: the next frame tells a change of stream
  // from a damaged header. So does one whose header only a stream's last frame may have: the
  // next frame tells whether it is the last.
  if ((!same && facts_.frames > 0 && backToBack && !pauseBefore_) || OnlyLast(frame.header)) {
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

void Survey::Finish() {
  Release();
  Ended();
}

void Survey::NoCutFrame() {
  if (!facts_.cutFrame) return;
  facts_.cutFrame = false;
  if (cutOnly_) facts_.programmes.back().lacksFrames = false;
}

void Survey::MarkLacking() {
  if (!facts_.programmes.empty() && facts_.programmeCount <= kMaxListed) {
    facts_.programmes.back().lacksFrames = true;
  }
}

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

std::optional<std::uint64_t> Survey::Silenced(std::uint64_t first, std::uint64_t end) {
  const std::vector<FlacReader::ByteRange>& ranges = *silenced_;
  while (nextSilenced_ < ranges.size() && ranges[nextSilenced_].end <= first) ++nextSilenced_;
  if (nextSilenced_ == ranges.size() || ranges[nextSilenced_].first >= end) return std::nullopt;
  return std::max(first, ranges[nextSilenced_].first);
}

void Survey::LostToSilence(std::uint64_t offset, std::uint64_t length, std::uint64_t damagedFrom) {
  // The frames on its two sides are no neighbours, and a frame held back was the last before it.
  Release();
  lastWasFrame_ = false;
  StreamFacts& f = facts_;
  f.scannedBytes = std::max(f.scannedBytes, offset + length);
  if (!inSilenced_) {
    if (f.brokenStretches == 0) {
      f.firstBroken = damagedFrom;
      f.samplesBeforeBroken = f.samples;
    }
    ++f.brokenStretches;
    MarkLacking();
  }
  f.brokenBytes += length;
  Broke(damagedFrom, length, inSilenced_);
  inSilenced_ = true;
}

void Survey::OnGap(const dts::Gap& gap) {
  // A gap in a silenced range, or right after one (the end of a frame whose start it replaced),
  // is more of that damage, not a pause: no gap to a subclass, but a broken stretch.
  if (silenced_ != nullptr && gap.kind != dts::Gap::Kind::kLeading &&
      gap.kind != dts::Gap::Kind::kTrailing) {
    const auto from = Silenced(gap.offset, gap.offset + gap.length);
    if (from || (inSilenced_ && gap.kind == dts::Gap::Kind::kBroken)) {
      LostToSilence(gap.offset, gap.length, from.value_or(gap.offset));
      return;
    }
  }
  // Padding keeps the frames on its two sides neighbours; any other gap parts them.
  const bool padding = gap.kind == dts::Gap::Kind::kSilence && gap.length < lastLength_;
  if (!padding) {
    Release();
    lastWasFrame_ = false;
  }
  Skipped(gap);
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
      MarkLacking();
      Broke(gap.offset + gap.intactBytes, gap.length, false);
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
      if (gap.cutFrame) {
        cutOnly_ = !f.programmes.empty() && !f.programmes.back().lacksFrames;
        MarkLacking();
      }
      break;
  }
}

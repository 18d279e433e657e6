#include "stream_finder.h"

#include <algorithm>

StreamFinder::StreamFinder(dts::ScanSink& sink, bool convert)
    : sink_(sink),
      convert_(convert),
      scannerSide_(*this),
      burstSide_(*this),
      offGridSide_(*this),
      scanner_(scannerSide_, dts::kAllForms, convert),
      bursts_(burstSide_, convert),
      offGrid_(offGridSide_, convert) {}

void StreamFinder::Leading::Add(std::uint64_t at, std::uint64_t bytes, bool zero) {
  if (!any) offset = at;
  any = true;
  length += bytes;
  allZero = allZero && zero;
}

void StreamFinder::Leading::HandTo(dts::ScanSink& sink) {
  if (any) {
    sink.OnGap(
        {.kind = dts::Gap::Kind::kLeading, .offset = offset, .length = length, .allZero = allZero});
  }
  *this = {};
}

void StreamFinder::Push(std::span<const std::uint8_t> bytes) {
  // Until a search finds its stream, the bytes go to both in small steps, so that the other
  // search stops soon after: a stream file comes in pieces of 256 KiB, and its stream is found in
  // its first few kilobytes.
  constexpr std::size_t kStep = 16 * 1024;
  while (found_ == Found::kNothing && !bytes.empty()) {
    const std::span<const std::uint8_t> step = bytes.first(std::min(bytes.size(), kStep));
    bytes = bytes.subspan(step.size());
    scanner_.Push(step);
    if (found_ == Found::kNothing) bursts_.Push(step);
    if (found_ == Found::kNothing) offGrid_.Push(step);
  }
  if (bytes.empty()) return;
  if (found_ == Found::kScanner) scanner_.Push(bytes);
  if (found_ == Found::kBursts) bursts_.Push(bytes);
  if (found_ == Found::kOffGrid) offGrid_.Push(bytes);
}

void StreamFinder::Finish() {
  if (found_ == Found::kNothing || found_ == Found::kScanner) scanner_.Finish();
  if (found_ == Found::kNothing || found_ == Found::kBursts) bursts_.Finish();
  if (found_ == Found::kNothing || found_ == Found::kOffGrid) offGrid_.Finish();
  if (found_ == Found::kBursts) burstSide_.End();
  // Nothing found: the scanner's account of the bytes stands.
  if (found_ == Found::kNothing) scannerLeading_.HandTo(sink_);
}

std::optional<dts::Form> StreamFinder::FoundForm() const {
  if (found_ == Found::kBursts) return dts::Form::k16be;
  if (found_ == Found::kOffGrid) return dts::Form::k14le;
  return scanner_.FoundForm();
}

void StreamFinder::ScannerSide::OnFrame(const dts::Frame& frame) {
  StreamFinder& f = finder_;
  if (f.found_ != Found::kNothing && f.found_ != Found::kScanner) return;
  if (f.found_ == Found::kNothing) {
    f.found_ = Found::kScanner;
    f.scannerLeading_.HandTo(f.sink_);
  }
  f.sink_.OnFrame(frame);
}

std::uint8_t* StreamFinder::ScannerSide::FrameRoom(std::size_t bytes) {
  const Found found = finder_.found_;
  return found == Found::kNothing || found == Found::kScanner ? finder_.sink_.FrameRoom(bytes)
                                                              : nullptr;
}

void StreamFinder::ScannerSide::OnGap(const dts::Gap& gap) {
  StreamFinder& f = finder_;
  if (f.found_ == Found::kScanner) {
    f.sink_.OnGap(gap);
  } else if (f.found_ == Found::kNothing) {
    f.scannerLeading_.Add(gap.offset, gap.length, gap.allZero);
  }
}

void StreamFinder::BurstSide::OnBurst(const dts::DtsBurst& burst) {
  StreamFinder& f = finder_;
  if (f.found_ != Found::kNothing && f.found_ != Found::kBursts) return;
  if (f.found_ == Found::kNothing) {
    f.found_ = Found::kBursts;
    f.burstLeading_.HandTo(f.sink_);
  } else if (since_.any) {
    // The zeros that fill a burst's period are how S/PDIF carries a stream; anything else
    // between two bursts is the stream lost for a while.
    if (!since_.allZero || since_.length > period_) {
      f.sink_.OnGap({.kind = dts::Gap::Kind::kBroken,
                     .offset = since_.offset,
                     .length = since_.length,
                     .allZero = since_.allZero});
    }
    since_ = {};
  }
  period_ = 4 * static_cast<std::uint64_t>(dts::BurstSamples(burst.dataType));
  f.sink_.OnFrame({.offset = burst.offset,
                   .bit = 0,
                   .length = burst.length,
                   .header = burst.header,
                   .bytes = f.convert_ ? burst.frame : std::span<const std::uint8_t>()});
}

void StreamFinder::BurstSide::OnGap(const dts::BurstGap& gap) {
  StreamFinder& f = finder_;
  if (f.found_ == Found::kBursts) {
    since_.Add(gap.offset, gap.length, gap.allZero);
  } else if (f.found_ == Found::kNothing) {
    f.burstLeading_.Add(gap.offset, gap.length, gap.allZero);
  }
}

void StreamFinder::BurstSide::End() {
  if (since_.any) {
    finder_.sink_.OnGap({.kind = dts::Gap::Kind::kTrailing,
                         .offset = since_.offset,
                         .length = since_.length,
                         .allZero = since_.allZero});
  }
  since_ = {};
}

bool StreamFinder::OffGridSide::Owns() {
  StreamFinder& f = finder_;
  if (f.found_ == Found::kNothing) f.found_ = Found::kOffGrid;
  return f.found_ == Found::kOffGrid;
}

void StreamFinder::OffGridSide::OnFrame(const dts::Frame& frame) {
  if (Owns()) finder_.sink_.OnFrame(frame);
}

void StreamFinder::OffGridSide::OnGap(const dts::Gap& gap) {
  if (Owns()) finder_.sink_.OnGap(gap);
}

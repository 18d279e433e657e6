#include "progress.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform.h"

namespace {

// Initialised before main() runs, so it stands for the start of the process.
const std::int64_t processStart = platform::CoarseMonotonicMillis();

// Writes to standard output. A terminal must see every update at once, or the spinner would not
// turn; a redirected stdout keeps its ordinary buffering. Whether it is a terminal is asked once,
// when the spinner is made.
Spinner::Sink StdoutSink() {
  return [terminal = platform::StdoutIsTerminal()](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (terminal) std::fflush(stdout);
  };
}

}  // namespace

Spinner::Spinner() : Spinner(ProcessMillis, StdoutSink()) {}

void Spinner::ShowProgress() {
  if (!started_) {
    lastUpdate_ = clock_();
    started_ = true;
  }
  if (clock_() - lastUpdate_ <= kQuietMs) return;
  lastUpdate_ = clock_();
  const char frame[2] = {'\r', kFrames[static_cast<std::size_t>(updates_ % 8)]};
  updates_ = (updates_ + 1) % 8;  // only the index matters, and it never overflows
  sink_(std::string_view(frame, 2));
}

void Spinner::EndProgress() { sink_("\n"); }

std::int64_t ProcessMillis() { return platform::CoarseMonotonicMillis() - processStart; }

ProgressLine::ProgressLine(bool quiet)
    : ProgressLine(ProcessMillis,
                   // In one write, as every message: a Windows console is given whole characters.
                   [](std::string_view text) { platform::WriteStandardError(text); }) {
  enabled_ = !quiet && platform::StderrIsTerminal();
}

ProgressLine::ProgressLine(Clock clock, Sink sink)
    : clock_(std::move(clock)), sink_(std::move(sink)), start_(clock_()) {}

void ProgressLine::Update(const std::function<std::string()>& text) {
  if (!enabled_) return;
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const std::int64_t now = clock_();
  if (now - start_ < kDelayMs || (shown_ > 0 && now - lastUpdate_ < kEveryMs)) return;
  lastUpdate_ = now;
  const std::string line = text();
  // Written over the line before: what is left of a longer one is blanked.
  std::string out(1, '\r');
  out += line;
  if (line.size() < shown_) {
    out.append(shown_ - line.size(), ' ');
    out += '\r';
    out += line;
  }
  shown_ = line.size();
  sink_(out);
}

void ProgressLine::Clear() {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  ClearLocked();
}

void ProgressLine::Above(const std::function<void()>& print) {
  const std::lock_guard lock(mutex_);
  if (enabled_) ClearLocked();
  print();
}

void ProgressLine::ClearLocked() {
  if (shown_ == 0) return;
  std::string blank(1, '\r');
  blank.append(shown_, ' ');
  blank += '\r';
  sink_(blank);
  shown_ = 0;
}

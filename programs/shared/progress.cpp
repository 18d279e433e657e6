#include "progress.h"

#include <cstdio>
#include <string>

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

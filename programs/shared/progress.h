// The console spinner: a character that turns at most every 334 ms while a conversion runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// One spinner, owned by the run that shows it, so that every run starts it afresh. The console
// one reads a monotonic clock measured from process start and writes to standard output; tests
// give their own clock and sink.
class Spinner {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds
  using Sink = std::function<void(std::string_view)>;

  // The console spinner.
  Spinner();
  Spinner(Clock clock, Sink sink) : clock_(std::move(clock)), sink_(std::move(sink)) {}
  virtual ~Spinner() = default;

  // Called after every batch by both programs. Writes "\r" and the next character when more
  // than 333 ms passed since the last update. The first call only starts the clock.
  void ShowProgress();

  // Ends the spinner's line with "\n".
  void EndProgress();

 private:
  static constexpr std::int64_t kQuietMs = 333;
  static constexpr std::string_view kFrames = "/-\\|/-\\|";

  Clock clock_;
  Sink sink_;
  std::int64_t lastUpdate_ = 0;
  bool started_ = false;
  std::int32_t updates_ = 0;
};

// Milliseconds of wall time since the process started, from a monotonic clock.
std::int64_t ProcessMillis();

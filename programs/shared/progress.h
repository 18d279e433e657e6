// The console spinner: a character that turns at most every 334 ms while a conversion runs; and
// dtscd's line of progress on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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

// A line of progress for work that takes a while: shown on standard error, where a terminal is
// (standard output may be a report in a file, or the stream itself), only once the work has
// taken kDelayMs, and then rewritten in place at most every kEveryMs; cleared before anything
// else is printed, so that no report or message ever runs into it. Owned by the run that shows
// it. Safe to use from several threads: an update that finds another one going is skipped.
class ProgressLine {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds
  using Sink = std::function<void(std::string_view)>;

  static constexpr std::int64_t kDelayMs = 2000;
  static constexpr std::int64_t kEveryMs = 250;

  // The console's: on standard error when it is a terminal and `quiet` is not given (-q);
  // else it shows nothing.
  explicit ProgressLine(bool quiet);
  // For tests: their own clock and sink, always shown.
  ProgressLine(Clock clock, Sink sink);

  // Shows `text()` (asked only when it is shown) in place of what the line showed before, once
  // kDelayMs have passed since the line was made, at most every kEveryMs.
  void Update(const std::function<std::string()>& text);
  // Blanks the line, when something is shown: the cursor is back at its start.
  void Clear();
  // Blanks the line and calls `print`, during which no other thread shows it again: what
  // `print` writes starts on a clean line.
  void Above(const std::function<void()>& print);

 private:
  void ClearLocked();

  Clock clock_;
  Sink sink_;
  bool enabled_ = true;
  std::int64_t start_ = 0;
  std::int64_t lastUpdate_ = 0;
  std::size_t shown_ = 0;  // characters on the line now
  std::mutex mutex_;
};

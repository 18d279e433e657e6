// Where a run of check or extract prints: dtscd's standard output and standard error, or the
// page's report and messages.
#pragma once

#include <string>
#include <string_view>

// What a run prints, each piece as soon as it is made: the report's text and the JSON document
// (both standard output, of which a run asks for one or, on the page, both), and the lines of
// standard error.
class RunPrinter {
 public:
  RunPrinter() = default;
  RunPrinter(const RunPrinter&) = delete;
  RunPrinter& operator=(const RunPrinter&) = delete;
  virtual ~RunPrinter() = default;

  virtual void Text(std::string_view text) = 0;
  virtual void Json(std::string_view text) = 0;
  // A line of standard error, "dtscd: PATH: ...\n" (see Diagnosis).
  virtual void Message(std::string_view line) = 0;
};

// The line that dtscd says on standard error of `subject`: "dtscd: SUBJECT: MESSAGE\n".
inline std::string Diagnosis(const std::string& subject, const std::string& message) {
  return "dtscd: " + subject + ": " + message + "\n";
}

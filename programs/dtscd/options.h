// A verb's options and files, sorted out of its arguments, and the messages of the command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exit_status.h"
#include "run_printer.h"

// An option of a verb, bound to the variable it sets (as git's parse_options binds each one):
// "-f" or "--force" sets a flag, "-o OUT" or "--output=OUT" a value. Made with Flag() and Value().
struct VerbOption {
  std::string_view shortName;  // "-o", or empty
  std::string_view longName;   // "--output", or empty
  std::variant<bool*, std::optional<std::string>*> target;

  bool TakesValue() const { return std::holds_alternative<std::optional<std::string>*>(target); }
};

// An option without a value, which sets `set` to true.
inline VerbOption Flag(std::string_view shortName, std::string_view longName, bool& set) {
  return {shortName, longName, &set};
}
// An option with a value, which `set` receives; it may be given once only.
inline VerbOption Value(std::string_view shortName, std::string_view longName,
                        std::optional<std::string>& set) {
  return {shortName, longName, &set};
}

struct ParsedArguments {
  // Into the arguments parsed, which must outlive it: a check of a whole library holds its
  // names once.
  std::vector<std::string_view> files;
  bool help = false;  // -h or --help
};

// Sorts a verb's arguments into options and files: options may stand before or after the files,
// "--" ends them, a lone "-" is a file, and a value follows its option as the next argument (or
// after "=" for a long one, or directly after a short one: "-oOUT"); short options may stand
// together, the last of them with its value ("-fo OUT", "-foOUT"). Each option found sets what
// it is bound to. False with a message for the user in `error` on an unknown option, a missing
// value, a value given to an option that takes none, or a value given twice.
bool ParseArguments(std::span<const std::string_view> arguments, std::span<const VerbOption> known,
                    ParsedArguments& parsed, std::string& error);

// Prints "dtscd: `message`" and the hint to the full usage on standard error; returns kExitUsage.
int UsageError(const std::string& message);

// Prints "dtscd: `subject`: `message`" on standard error.
void Diagnose(const std::string& subject, const std::string& message);

// The program's standard output (the report's text, or the JSON document) and standard error,
// as the runs print to them (see run_printer.h): a message as Diagnose() prints one.
class StandardStreams final : public RunPrinter {
 public:
  void Text(std::string_view text) override;
  void Json(std::string_view text) override { Text(text); }
  void Message(std::string_view line) override;
};

// While one lives, what Diagnose() and StandardStreams print on standard error on its thread is
// kept in it instead, to be printed later in its turn: a file extracted by one of several jobs
// says what it did when it is the next in the order of the files. One at a time on a thread.
class MessagesHeld {
 public:
  MessagesHeld();
  ~MessagesHeld();
  MessagesHeld(const MessagesHeld&) = delete;
  MessagesHeld& operator=(const MessagesHeld&) = delete;
  // The messages so far, each "dtscd: ...\n", taken out.
  std::string Take();

 private:
  std::string text_;
};

// A -j value: how many files at a time, 0 (one for each core) up to 1024. False when `text` is
// none; JobsError() says so.
bool ParseJobs(const std::string& text, std::size_t& jobs);
std::string JobsError(const std::string& text);

// The command line of dtscd: the verb first, then the verb's own options and files.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"

// An option of a verb: "-o" or "--output", and whether a value follows it.
struct VerbOption {
  std::string_view shortName;  // "-o", or empty
  std::string_view longName;   // "--output", or empty
  bool takesValue = false;
};

struct ParsedArguments {
  struct Option {
    const VerbOption* which;  // one of the verb's options
    std::string value;
  };
  std::vector<Option> options;  // in the order given
  std::vector<std::string> files;
  bool help = false;  // -h or --help
};

// Sorts a verb's arguments into options and files: options may stand before or after the files,
// "--" ends them, a lone "-" is a file, and a value follows its option as the next argument (or
// after "=" for a long one, or directly after a short one: "-oOUT"). False with a message for the
// user in `error` on an unknown option or a missing value.
bool ParseArguments(std::span<const std::string> arguments, std::span<const VerbOption> known,
                    ParsedArguments& parsed, std::string& error);

// Prints "dtscd: `message`" and the hint to the full usage on standard error; returns kExitUsage.
int UsageError(const std::string& message);

// Prints "dtscd: `subject`: `message`" on standard error.
void Diagnose(const std::string& subject, const std::string& message);

// The whole program: the verb and its arguments (argv[0] is the program's name).
int RunDtscd(int argc, const char* const* argv);

/*
 * Turns the command line into one verb's run and its exit status. RunDtscd picks the verb from the
 * first argument, answers help and version requests itself, and hands the remaining arguments to
 * RunCheck or RunExtract. ParseArguments sorts arguments into files and options by a table of
 * specs that its caller supplies. Requested help goes to standard output, while complaints go to
 * standard error.
 */
#include "command_line.h"

#include <cstdio>
#include <string_view>

#include "verbs.h"

#ifndef DTSCD_VERSION
#error "the build defines DTSCD_VERSION, the project's version"
#endif

namespace {

// A new verb needs an entry here, in VerbUsage and in RunDtscd.
constexpr const char* kUsage =
    "Usage: dtscd VERB [OPTION]... FILE...\n"
    "Checks DTS streams and the CD-audio WAVE files that carry them, and takes a clean stream\n"
    "out of any rip. A FILE is a stream or a WAVE file, told apart by content.\n"
    "\n"
    "Verbs:\n"
    "  check [--json] FILE...         report on each FILE: the stream, where it lies, and\n"
    "                                 whether it is ready for a CD\n"
    "  extract [-f] [-o OUT] FILE...  write the stream of each FILE, whole frames only, as\n"
    "                                 an ordinary (16be) .dts file: FILE.dts, or OUT\n"
    "  help [VERB]                    this text, or the verb's own\n"
    "\n"
    "Options:\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when every file is fine, 1 when a file has a problem or an error\n"
    "happened, 2 for wrong usage. See dtscd(1).\n";

void Print(const char* text) { std::fputs(text, stdout); }

// Returns null for any other name, "help" included, so "help help" is a usage error.
const char* VerbUsage(std::string_view verb) {
  if (verb == "check") return kCheckUsage;
  if (verb == "extract") return kExtractUsage;
  return nullptr;
}

}  // namespace

bool ParseArguments(std::span<const std::string> arguments, std::span<const OptionSpec> specs,
                    ParsedArguments& parsed, std::string& error) {
  // Old contents go first; after a failure `parsed` may still hold the arguments read before the
  // bad one.
  parsed = {};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // An empty argument and a lone "-" count as files, as does everything after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      parsed.files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      // Parsing goes on, so a bad option after the help option still makes the call fail.
      parsed.help = true;
      continue;
    }
    const bool isLong = a.starts_with("--");
    const OptionSpec* found = nullptr;
    std::string value;
    bool hasValue = false;
    for (const OptionSpec& spec : specs) {
      if (isLong && !spec.longName.empty()) {
        // Without '=' the whole argument is the name. "--x=" gives an empty value that still
        // counts as given, so the next argument is not consumed.
        const std::string_view name = std::string_view(a).substr(0, a.find('='));
        if (name != spec.longName) continue;
        found = &spec;
        if (name.size() < a.size()) {
          hasValue = true;
          value = a.substr(name.size() + 1);
        }
      } else if (!isLong && !spec.shortName.empty() && a.starts_with(spec.shortName)) {
        // Text after a short name is its value, as in "-oOUT". A flag that takes none doesn't
        // match then, so flags can't be joined: "-fx" ends as an unknown option.
        if (a.size() > spec.shortName.size() && !spec.takesValue) continue;
        found = &spec;
        if (a.size() > spec.shortName.size()) {
          hasValue = true;
          value = a.substr(spec.shortName.size());
        }
      }
      if (found != nullptr) break;
    }
    if (found == nullptr) {
      error = "unknown option '" + a + "'";
      return false;
    }
    // Only a long option gets here with an unwanted value, hence the long name in the message.
    if (!found->takesValue && hasValue) {
      error = "option '" + std::string(found->longName) + "' takes no value";
      return false;
    }
    if (found->takesValue && !hasValue) {
      if (i + 1 == arguments.size()) {
        error = "option '" + a + "' needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: in "-o -f" the value is "-f".
      value = arguments[++i];
    }
    // `found` points into `specs`, so the caller's table must outlive any use of that pointer.
    parsed.options.push_back({found, value});
  }
  return true;
}

// Returns the status so that callers can print and leave in one statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "dtscd: %s\nTry 'dtscd --help'.\n", message.c_str());
  return kExitUsage;
}

void Diagnose(const std::string& subject, const std::string& message) {
  std::fprintf(stderr, "dtscd: %s: %s\n", subject.c_str(), message.c_str());
}

int RunDtscd(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.empty()) return UsageError("no verb given");
  const std::string& verb = arguments[0];
  // A view into `arguments`, which must stay unchanged until the verb returns.
  const std::span<const std::string> rest = std::span(arguments).subspan(1);
  if (verb == "-h" || verb == "--help") {
    Print(kUsage);
    return kExitFine;
  }
  if (verb == "--version") {
    // The literals are joined at compile time, so DTSCD_VERSION must be a quoted string.
    Print("dtscd " DTSCD_VERSION "\n");
    return kExitFine;
  }
  if (verb == "help") {
    if (rest.empty()) {
      Print(kUsage);
      return kExitFine;
    }
    if (rest.size() > 1) return UsageError("help takes one verb at most");
    const char* usage = VerbUsage(rest[0]);
    if (usage == nullptr) return UsageError("unknown verb '" + rest[0] + "'");
    Print(usage);
    return kExitFine;
  }
  if (verb == "check") return RunCheck(rest);
  if (verb == "extract") return RunExtract(rest);
  // Options belong after the verb; one placed before it ends here.
  if (verb.starts_with("-")) return UsageError("unknown option '" + verb + "'");
  return UsageError("unknown verb '" + verb + "'");
}

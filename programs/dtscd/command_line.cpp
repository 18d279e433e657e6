#include "command_line.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "verbs.h"

#ifndef DTSCD_VERSION
#error "the build defines DTSCD_VERSION, the project's version"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: dtscd VERB [OPTION]... FILE...\n"
    "Checks DTS streams and the CD-audio WAVE files that carry them, and takes a clean stream\n"
    "out of any rip. A FILE is a stream, a WAVE or FLAC file (a rip, an S/PDIF capture) or\n"
    "a cue sheet with its images, told apart by content.\n"
    "\n"
    "Verbs:\n"
    "  check [--json] [--pause SECONDS] FILE...\n"
    "      report on each FILE: the stream, where it lies, and whether it is ready for a CD\n"
    "  extract [-f] [--join] [-o OUT] FILE...\n"
    "      write the stream of each FILE, whole frames only, as an ordinary (16be) .dts\n"
    "      file: FILE.dts, or OUT\n"
    "  help [VERB]\n"
    "      this text, or the verb's own\n"
    "\n"
    "Options:\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when every file is fine, 1 when a file has a problem or an error\n"
    "happened, 2 for wrong usage. See dtscd(1).\n";

void Print(const char* text) { std::fputs(text, stdout); }

const char* VerbUsage(std::string_view verb) {
  if (verb == "check") return kCheckUsage;
  if (verb == "extract") return kExtractUsage;
  return nullptr;
}

// The option that `argument` names, with the value it carries itself ("--output=x", "-ox"), if
// any; null when it names none.
const VerbOption* Match(std::string_view argument, std::span<const VerbOption> known,
                        std::optional<std::string>& value) {
  value.reset();
  if (argument.starts_with("--")) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    for (const VerbOption& option : known) {
      if (option.longName.empty() || name != option.longName) continue;
      if (equals != std::string_view::npos) value = std::string(argument.substr(equals + 1));
      return &option;
    }
    return nullptr;
  }
  for (const VerbOption& option : known) {
    if (option.shortName.empty() || !argument.starts_with(option.shortName)) continue;
    if (argument.size() == option.shortName.size()) return &option;
    if (option.TakesValue()) {
      value = std::string(argument.substr(option.shortName.size()));
      return &option;
    }
  }
  return nullptr;
}

// Sets what `option`, found in argument `a` with the `value` it carries itself, is bound to; a
// value that does not follow "=" is the next argument, which moves `i` on. False with the message.
bool Take(const VerbOption& option, std::string_view a, std::optional<std::string>& value,
          std::span<const std::string_view> arguments, std::size_t& i, std::string& error) {
  if (!option.TakesValue()) {
    if (value) {
      error = "option '" + std::string(option.longName) + "' takes no value";
      return false;
    }
    *std::get<bool*>(option.target) = true;
    return true;
  }
  if (!value) {
    if (i + 1 == arguments.size()) {
      error = "option '" + std::string(a) + "' needs a value";
      return false;
    }
    value = std::string(arguments[++i]);
  }
  std::optional<std::string>& target = *std::get<std::optional<std::string>*>(option.target);
  if (target) {
    error =
        std::string(option.shortName.empty() ? option.longName : option.shortName) + " given twice";
    return false;
  }
  target = std::move(value);
  return true;
}

}  // namespace

bool ParseArguments(std::span<const std::string_view> arguments, std::span<const VerbOption> known,
                    ParsedArguments& parsed, std::string& error) {
  parsed = {};
  parsed.files.reserve(arguments.size());
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      parsed.files.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      parsed.help = true;
    } else {
      std::optional<std::string> value;
      const VerbOption* option = Match(a, known, value);
      if (option == nullptr) {
        error = "unknown option '" + std::string(a) + "'";
        return false;
      }
      if (!Take(*option, a, value, arguments, i, error)) return false;
    }
  }
  return true;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "dtscd: %s\nTry 'dtscd --help'.\n", message.c_str());
  return kExitUsage;
}

void Diagnose(const std::string& subject, const std::string& message) {
  std::fprintf(stderr, "dtscd: %s: %s\n", subject.c_str(), message.c_str());
}

int RunDtscd(int argc, const char* const* argv) {
  // Views of argv, which lives as long as the program: the names of a whole library are held
  // once, where the system put them.
  std::vector<std::string_view> arguments;
  arguments.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.empty()) return UsageError("no verb given");
  const std::string_view verb = arguments[0];
  const std::span<const std::string_view> rest = std::span(arguments).subspan(1);
  if (verb == "-h" || verb == "--help") {
    Print(kUsage);
    return kExitOk;
  }
  if (verb == "--version") {
    Print("dtscd " DTSCD_VERSION "\n");
    return kExitOk;
  }
  if (verb == "help") {
    if (rest.empty()) {
      Print(kUsage);
      return kExitOk;
    }
    if (rest.size() > 1) return UsageError("help takes one verb at most");
    const char* usage = VerbUsage(rest[0]);
    if (usage == nullptr) return UsageError("unknown verb '" + std::string(rest[0]) + "'");
    Print(usage);
    return kExitOk;
  }
  if (verb == "check") return RunCheck(rest);
  if (verb == "extract") return RunExtract(rest);
  if (verb.starts_with("-")) return UsageError("unknown option '" + std::string(verb) + "'");
  return UsageError("unknown verb '" + std::string(verb) + "'");
}

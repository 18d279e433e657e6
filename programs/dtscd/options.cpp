#include "options.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace {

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

bool ParseJobs(const std::string& text, std::size_t& jobs) {
  constexpr std::size_t kMostJobs = 1024;
  if (text.empty() || text.size() > 4) return false;
  jobs = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    jobs = jobs * 10 + static_cast<std::size_t>(c - '0');
  }
  return jobs <= kMostJobs;
}

std::string JobsError(const std::string& text) {
  return "-j takes a number of files at a time, 0 (one for each core) to 1024, not '" + text + "'";
}

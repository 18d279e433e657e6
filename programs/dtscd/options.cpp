#include "options.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform.h"

namespace {

// The long option that `argument` ("--name" or "--name=value") names, with the value it
// carries itself, if any; null when it names none.
const VerbOption* MatchLong(std::string_view argument, std::span<const VerbOption> known,
                            std::optional<std::string>& value) {
  value.reset();
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  for (const VerbOption& option : known) {
    if (option.longName.empty() || name != option.longName) continue;
    if (equals != std::string_view::npos) value = std::string(argument.substr(equals + 1));
    return &option;
  }
  return nullptr;
}

// The short option whose letter is `letter`; null when there is none.
const VerbOption* MatchShort(char letter, std::span<const VerbOption> known) {
  for (const VerbOption& option : known) {
    if (option.shortName.size() == 2 && option.shortName[1] == letter) return &option;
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

// Sets what the short options of `a` are bound to: one ("-f", "-oOUT", "-o OUT") or several
// letters together ("-fo OUT", "-qj4"), of which only the last may take a value (the rest of
// the argument, else the next one). False with the message.
bool TakeShort(std::string_view a, std::span<const VerbOption> known,
               std::span<const std::string_view> arguments, std::size_t& i, ParsedArguments& parsed,
               std::string& error) {
  for (std::size_t at = 1; at < a.size(); ++at) {
    if (a[at] == 'h') {
      parsed.help = true;
      continue;
    }
    const VerbOption* option = MatchShort(a[at], known);
    if (option == nullptr) {
      error = "unknown option '" + std::string(a) + "'";
      return false;
    }
    std::optional<std::string> value;
    if (option->TakesValue() && at + 1 < a.size()) value = std::string(a.substr(at + 1));
    if (!Take(*option, option->shortName, value, arguments, i, error)) return false;
    if (option->TakesValue()) return true;
  }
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
    } else if (a.starts_with("--")) {
      std::optional<std::string> value;
      const VerbOption* option = MatchLong(a, known, value);
      if (option == nullptr) {
        error = "unknown option '" + std::string(a) + "'";
        return false;
      }
      if (!Take(*option, a, value, arguments, i, error)) return false;
    } else if (!TakeShort(a, known, arguments, i, parsed, error)) {
      return false;
    }
  }
  return true;
}

// Each message in one write: a Windows console is then given whole characters (see platform.h).
int UsageError(const std::string& message) {
  platform::WriteStandardError("dtscd: " + message + "\nTry 'dtscd --help'.\n");
  return kExitUsage;
}

namespace {

// The messages of this thread's file, while they are held (see MessagesHeld).
thread_local std::string* heldMessages = nullptr;

}  // namespace

void Diagnose(const std::string& subject, const std::string& message) {
  StandardStreams().Message(Diagnosis(subject, message));
}

void StandardStreams::Text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StandardStreams::Message(std::string_view line) {
  if (heldMessages != nullptr) {
    heldMessages->append(line);
  } else {
    platform::WriteStandardError(line);
  }
}

MessagesHeld::MessagesHeld() { heldMessages = &text_; }
MessagesHeld::~MessagesHeld() { heldMessages = nullptr; }
std::string MessagesHeld::Take() { return std::exchange(text_, std::string()); }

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

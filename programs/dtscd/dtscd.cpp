// The whole program: the verb first, looked up in the table of verbs, then the verb's own options
// and files.
#include "dtscd.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "options.h"
#include "verbs.h"

#ifndef DTSCD_VERSION
#error "the build defines DTSCD_VERSION, the project's version"
#endif

namespace {

struct Verb {
  std::string_view name;
  // What it does, in lines indented under its line of the usage text.
  std::string_view summary;
  // Runs it; null for `help`, which the dispatcher answers itself.
  int (*run)(std::span<const std::string_view> arguments);
  // Its own usage text (`dtscd help VERB`, `dtscd VERB --help`); null for `help`.
  const char* const* usage;
};

constexpr std::array kVerbs = {
    Verb{"check",
         "report on each FILE: the stream, where it lies, and whether it is ready for a CD\n",
         RunCheck, &kCheckUsage},
    Verb{"extract",
         "write the stream of each FILE, whole frames only, as an ordinary (16be) .dts\n"
         "file: FILE.dts, or OUT\n",
         RunExtract, &kExtractUsage},
    Verb{"help", "this text, or the verb's own\n", nullptr, nullptr},
};

// A verb's line in the usage text: the first of its own usage, so that the two never differ.
std::string Synopsis(const Verb& verb) {
  if (verb.usage == nullptr) return std::string(verb.name) + " [VERB]";
  std::string_view first = *verb.usage;
  first = first.substr(0, first.find('\n'));
  constexpr std::string_view kPrefix = "Usage: dtscd ";
  if (first.starts_with(kPrefix)) first.remove_prefix(kPrefix.size());
  return std::string(first);
}

// The usage text, its list of verbs from the table.
std::string Usage() {
  std::string text =
      "Usage: dtscd VERB [OPTION]... FILE...\n"
      "Checks DTS streams and the CD-audio WAVE files that carry them, and takes a clean stream\n"
      "out of any rip. A FILE is a stream, a WAVE or FLAC file (a rip, an S/PDIF capture) or\n"
      "a cue sheet with its images, told apart by content.\n"
      "\n"
      "Verbs:\n";
  for (const Verb& verb : kVerbs) {
    text += "  " + Synopsis(verb) + "\n";
    std::string_view summary = verb.summary;
    while (!summary.empty()) {
      const std::size_t end = summary.find('\n') + 1;
      text += "      " + std::string(summary.substr(0, end));
      summary.remove_prefix(end);
    }
  }
  return text +
         "\n"
         "Options:\n"
         "  -h, --help     this text\n"
         "  -V, --version  the version\n"
         "\n"
         "Exit status: 0 when every file is fine; 3 when frames of some did not come out\n"
         "whole and nothing else went wrong; 1 when a file could not be done or is not fit\n"
         "for a CD; 2 for wrong usage. See dtscd(1).\n";
}

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

const Verb* Find(std::string_view name) {
  for (const Verb& verb : kVerbs) {
    if (verb.name == name) return &verb;
  }
  return nullptr;
}

// `dtscd help [VERB]`.
int Help(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Print(Usage());
  if (arguments.size() > 1) return UsageError("help takes one verb at most");
  const Verb* verb = Find(arguments[0]);
  if (verb == nullptr || verb->usage == nullptr) {
    return UsageError("unknown verb '" + std::string(arguments[0]) + "'");
  }
  return Print(*verb->usage);
}

}  // namespace

int RunDtscd(int argc, const char* const* argv) {
  // Views of argv, which lives as long as the program: the names of a whole library are held
  // once, where the system put them.
  std::vector<std::string_view> arguments;
  arguments.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.empty()) return UsageError("no verb given");
  const std::string_view name = arguments[0];
  const std::span<const std::string_view> rest = std::span(arguments).subspan(1);
  if (name == "-h" || name == "--help") return Print(Usage());
  if (name == "-V" || name == "--version") return Print("dtscd " DTSCD_VERSION "\n");
  if (name == "help") return Help(rest);
  if (const Verb* verb = Find(name); verb != nullptr && verb->run != nullptr)
    return verb->run(rest);
  if (name.starts_with("-")) return UsageError("unknown option '" + std::string(name) + "'");
  return UsageError("unknown verb '" + std::string(name) + "'");
}

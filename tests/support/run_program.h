// Runs one of our programs as a user would, and collects what it printed and its exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProgramResult {
  int status = -1;     // exit status, or -1 if the program did not exit normally
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
};

struct ProgramOptions {
  std::string workingDirectory;      // where it runs; empty for the test's own
  std::optional<std::string> input;  // fed to standard input, which then ends; /dev/null if unset
  bool noArguments = false;          // start it with an empty argv, not even a name
};

// The path of a program under test: the environment variable `variable` if set, else `built`.
std::string ProgramPath(const char* variable, const char* built);

// The program that starts the programs under test, from the environment variable
// WAVWRAP_TEST_LAUNCHER (found on PATH): Wine, say, for the Windows builds. Empty when they run
// directly.
std::string Launcher();

// True for a Windows build of a program (its name ends in ".exe"), whose file system has
// Windows' rules.
bool IsWindowsProgram(const std::string& program);

// Runs `program` with `arguments` (argv[0] is the program path as given). Under a launcher, runs
// the launcher with the program's path and its arguments; `noArguments` cannot be honoured there.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});

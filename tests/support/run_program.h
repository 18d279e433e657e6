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
  // Start the program itself, never through the launcher: a shell of this machine that starts
  // the program under test through Launcher() itself.
  bool direct = false;
  // "NAME=VALUE" entries that the program's environment holds besides the test's own (in place
  // of one of the same name).
  std::vector<std::string> environment;
};

// The path of a program under test: the environment variable `variable` if set, else `built`.
std::string ProgramPath(const char* variable, const char* built);

// The command that starts the programs under test, from the environment variable
// WAVWRAP_TEST_LAUNCHER when it is set (Wine, say, for the Windows builds); otherwise the emulator
// that this build of the tests was configured with (qemu-user, for a build for another machine),
// if any. Its words are separated by spaces; the first is found on PATH. Empty when the programs
// run directly.
std::string Launcher();

// The command line that starts `program` with `arguments`: the launcher's words, if any, then the
// program's path as given and the arguments.
std::vector<std::string> CommandLine(const std::string& program,
                                     const std::vector<std::string>& arguments);

// Starts a command line in a child process and tells the test whether it started, so that a
// program that cannot start (a missing file, a build for another machine without its emulator)
// fails its test at once instead of leaving the test waiting on it. Use: construct, fork, call
// Become() in the child, Outcome() in the parent.
class ProgramStart {
 public:
  // `commandLine` as CommandLine() gives it; with `noArguments` the program gets an empty argv;
  // `environment` as ProgramOptions::environment. Throws if the pipe that carries the outcome
  // cannot be made.
  explicit ProgramStart(std::vector<std::string> commandLine, bool noArguments = false,
                        std::vector<std::string> environment = {});
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;
  ~ProgramStart();

  // In the child: becomes the program (the launcher is searched on PATH, a program without one
  // is taken by its path). If that fails, reports why and exits with status 127. Calls only
  // what is safe between fork and exec.
  [[noreturn]] void Become();
  // In the child: gives up before Become() (a chdir that failed, say), with errno `error`.
  [[noreturn]] void Fail(int error);

  // In the parent, after the fork: empty once the child is the program, else what kept it
  // from starting ("cannot start qemu-s390x: No such file or directory"). Call once.
  std::string Outcome();

 private:
  std::vector<std::string> commandLine_;
  std::vector<char*> argv_;
  std::vector<std::string> environment_;
  std::vector<char*> envp_;
  bool search_ = false;
  int pipe_[2] = {-1, -1};
};

// True for a Windows build of a program (its name ends in ".exe"), whose file system has
// Windows' rules.
bool IsWindowsProgram(const std::string& program);

// Runs `program` with `arguments` (argv[0] is the program path as given). Under a launcher, runs
// the launcher with the program's path and its arguments; `noArguments` cannot be honoured there.
// Throws std::runtime_error when the program cannot start.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});

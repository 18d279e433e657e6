#include "run_program.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// A build for another machine names the emulator that runs its programs.
#ifndef WAVWRAP_BUILT_LAUNCHER
#define WAVWRAP_BUILT_LAUNCHER ""
#endif

namespace {

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// Writes all of `text` to `fd`, then closes it, so that the program sees its input end.
void Feed(int fd, const std::optional<std::string>& text) {
  std::size_t done = 0;
  while (text && done < text->size()) {
    const ssize_t n = write(fd, text->data() + done, text->size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace

std::string ProgramPath(const char* variable, const char* built) {
  // Nothing in the tests changes the environment, so reading it races with nothing.
  const char* path = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
  return path != nullptr && *path != '\0' ? path : built;
}

std::string Launcher() {
  const char* launcher = std::getenv("WAVWRAP_TEST_LAUNCHER");  // NOLINT(concurrency-mt-unsafe)
  return launcher != nullptr ? launcher : WAVWRAP_BUILT_LAUNCHER;
}

namespace {

std::vector<std::string> LauncherWords() {
  std::vector<std::string> words;
  std::istringstream launcher(Launcher());
  for (std::string word; launcher >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::vector<std::string> CommandLine(const std::string& program,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> words = LauncherWords();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

bool IsWindowsProgram(const std::string& program) {
  const std::string suffix = ".exe";
  return program.size() >= suffix.size() &&
         program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0;
}

ProgramStart::ProgramStart(std::vector<std::string> commandLine, bool noArguments,
                           std::vector<std::string> environment)
    : commandLine_(std::move(commandLine)) {
  if (commandLine_.empty()) throw std::invalid_argument("an empty command line");
  // Everything the child needs is made here, before the fork: after it, in a test with threads,
  // the child may not allocate.
  search_ = !LauncherWords().empty();
  if (!noArguments) {
    for (auto& word : commandLine_) argv_.push_back(word.data());
  }
  argv_.push_back(nullptr);
  // The test's environment, but for the names given anew.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view own = *entry;
    const std::string_view name = own.substr(0, own.find('='));
    bool replaced = false;
    for (const std::string& given : environment) {
      replaced =
          replaced || (given.size() > name.size() && given.compare(0, name.size(), name) == 0 &&
                       given[name.size()] == '=');
    }
    if (!replaced) environment_.emplace_back(own);
  }
  environment_.insert(environment_.end(), environment.begin(), environment.end());
  for (auto& entry : environment_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
  // Close-on-exec: the parent reads the end of the pipe once the child has become the program.
  if (pipe2(pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

ProgramStart::~ProgramStart() {
  for (const int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

void ProgramStart::Become() {
  if (search_) {
    execvpe(commandLine_[0].c_str(), argv_.data(), envp_.data());
  } else {
    execve(commandLine_[0].c_str(), argv_.data(), envp_.data());
  }
  Fail(errno);
}

void ProgramStart::Fail(int error) {
  // The pipe is the only way left to tell the parent; should the write fail, the parent still
  // sees the child's status 127.
  [[maybe_unused]] const ssize_t written = write(pipe_[1], &error, sizeof error);
  _exit(127);
}

std::string ProgramStart::Outcome() {
  close(pipe_[1]);
  pipe_[1] = -1;
  int error = 0;
  ssize_t n = 0;
  do {
    n = read(pipe_[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(pipe_[0]);
  pipe_[0] = -1;
  if (n == 0) return "";
  if (n != static_cast<ssize_t>(sizeof error)) return "cannot start " + commandLine_[0];
  return "cannot start " + commandLine_[0] + ": " + std::generic_category().message(error);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramOptions& options) {
  if (!Launcher().empty() && !options.direct && options.noArguments) {
    throw std::invalid_argument("a launcher always gives the program its name");
  }
  // A program that exits without reading its input must not take the test down with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int out[2];
  int err[2];
  int in[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> commandLine = {program};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  if (!options.direct) commandLine = CommandLine(program, arguments);
  ProgramStart start(commandLine, options.noArguments, options.environment);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The child: wires up the pipes, moves to the working directory and becomes the program.
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (options.input) {
      dup2(in[0], 0);
    } else {
      const int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    }
    for (const int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) close(fd);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
      start.Fail(errno);
    }
    start.Become();
  }
  close(out[1]);
  close(err[1]);
  close(in[0]);
  const std::string failure = start.Outcome();
  if (!failure.empty()) {
    for (const int fd : {out[0], err[0], in[1]}) close(fd);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error(failure);
  }

  std::thread feeder([&] { Feed(in[1], options.input); });
  std::string errors;
  std::thread errorReader([&] { errors = Drain(err[0]); });
  ProgramResult result;
  result.output = Drain(out[0]);
  errorReader.join();
  feeder.join();
  result.errors = errors;

  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

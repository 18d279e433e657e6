#include "run_program.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

std::string ProgramPath(const char* variable, const char* built) {
  // Nothing in the tests changes the environment, so reading it races with nothing.
  const char* path = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
  return path != nullptr && *path != '\0' ? path : built;
}

std::string Launcher() {
  const char* launcher = std::getenv("WAVWRAP_TEST_LAUNCHER");  // NOLINT(concurrency-mt-unsafe)
  return launcher != nullptr ? launcher : "";
}

bool IsWindowsProgram(const std::string& program) {
  const std::string suffix = ".exe";
  return program.size() >= suffix.size() &&
         program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {

// In the child: wires up the pipes, moves to the working directory and becomes the program.
[[noreturn]] void StartChild(const std::string& program, const std::string& launcher,
                             std::vector<char*>& argv, const ProgramOptions& options,
                             const int (&out)[2], const int (&err)[2], const int (&in)[2]) {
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
    _exit(127);
  }
  if (launcher.empty()) {
    execv(program.c_str(), argv.data());
  } else {
    execvp(launcher.c_str(), argv.data());
  }
  _exit(127);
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

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramOptions& options) {
  const std::string launcher = Launcher();
  if (!launcher.empty() && options.noArguments) {
    throw std::invalid_argument("a launcher always gives the program its name");
  }
  // A program that exits without reading its input must not take the test down with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int out[2];
  int err[2];
  int in[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");

  std::vector<std::string> args{program};
  if (!launcher.empty()) args.insert(args.begin(), launcher);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  if (!options.noArguments) {
    for (auto& a : args) argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) StartChild(program, launcher, argv, options, out, err, in);
  close(out[1]);
  close(err[1]);
  close(in[0]);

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

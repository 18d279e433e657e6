#include "background_program.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& workingDirectory, const std::string& input,
                                     const std::string& output,
                                     const std::vector<std::string>& environment) {
  ProgramStart start(CommandLine(program, arguments), false, environment);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int in = open(input.c_str(), O_RDWR);
    const int out = open(output.c_str(), O_RDWR);
    if (in < 0 || out < 0) start.Fail(errno);
    dup2(in, 0);
    dup2(out, 1);
    if (chdir(workingDirectory.c_str()) != 0) start.Fail(errno);
    start.Become();
  }
  const std::string failure = start.Outcome();
  if (!failure.empty()) {
    Wait();
    throw std::runtime_error(failure);
  }
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    Kill(SIGKILL);
    Wait();
  }
}

void BackgroundProgram::Kill(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

int BackgroundProgram::Wait() {
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return status_;
}

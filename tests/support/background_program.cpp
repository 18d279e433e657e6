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
                                     const std::string& workingDirectory) {
  ProgramStart start(CommandLine(program, arguments));
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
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

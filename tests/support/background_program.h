// A program started in the background, for tests that act on it while it runs.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class BackgroundProgram {
 public:
  // Starts `program` with `arguments` (argv[0] is the program path) in `workingDirectory`,
  // through the launcher if there is one (see Launcher()). Standard input and output are the
  // files at `input` and `output`, opened for reading and writing both, so that a FIFO there
  // opens without waiting for its other end (and a program never sees its input end while it
  // runs); standard error is the test's. `environment` as ProgramOptions::environment. Throws
  // std::runtime_error when it cannot start.
  BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory, const std::string& input = "/dev/null",
                    const std::string& output = "/dev/null",
                    const std::vector<std::string>& environment = {});
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  // Kills the program if it still runs, and waits for it.
  ~BackgroundProgram();

  void Kill(int signal) const;

  // Waits for the program to end. Returns its exit status, or -1 when a signal ended it.
  int Wait();
  // The signal that ended it, or 0. Valid after Wait().
  int Signal() const { return signal_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int signal_ = 0;
};

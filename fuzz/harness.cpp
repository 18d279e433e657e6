/*
 * Process-wide support for the fuzz programs: stream and TMPDIR set-up, one shared directory, and
 * a check that aborts.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

void SetUpHarness() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr ||
      std::freopen("/dev/null", "r", stdin) == nullptr) {
    std::perror("/dev/null");
    std::abort();
  }
  std::error_code error;
  // With the error_code, a failed look at /dev/shm counts as no directory instead of throwing.
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error)) {
    setenv("TMPDIR", "/dev/shm", 0);
  }
}

const ScratchDir& Scratch() {
  static const ScratchDir dir;
  return dir;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what);
  std::abort();
}

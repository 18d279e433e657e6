// The exit statuses of all three programs.
#pragma once

inline constexpr int kExitOk = 0;       // wavwrap, wavunwrap: done; dtscd: every file is fine
inline constexpr int kExitFailure = 1;  // after an "ERROR: " line or "Bad nbread !"; dtscd: a
                                        // file could not be done, or is not fit for a CD
inline constexpr int kExitUsage = 2;    // wrong usage
// dtscd: every file was done, but some input lacked frames of its stream (damage, a cut, a
// FLAC file whose MD5 does not match): the whole frames were read, or written, and no others.
inline constexpr int kExitIncomplete = 3;

// The status of a run of several files: the first of 2, 1, 3, 0 that any of them gets, so that
// the status says the worst that happened.
constexpr int WorseStatus(int a, int b) {
  constexpr auto rank = [](int status) {
    switch (status) {
      case kExitOk:
        return 0;
      case kExitIncomplete:
        return 1;
      case kExitFailure:
        return 2;
      default:
        return 3;  // kExitUsage
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

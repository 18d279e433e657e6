// The exit statuses of all three programs.
#pragma once

inline constexpr int kExitOk = 0;       // wavwrap, wavunwrap: done; dtscd: every file is fine
inline constexpr int kExitFailure = 1;  // after an "ERROR: " line or "Bad nbread !"; dtscd: a
                                        // file has a problem, or an error happened
inline constexpr int kExitUsage = 2;    // wrong usage

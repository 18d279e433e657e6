#pragma once

#include "exit_status.h"

// The whole of `wavunwrap`: extracts the stream carried by the WAVE file argv[1] into
// argv[1] + ".dts" and returns the exit status.
int RunUnwrap(int argc, const char* const* argv);

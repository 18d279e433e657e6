#pragma once

#include <cstdint>

#include "exit_status.h"
#include "wave_writer.h"

// The whole of `wavwrap`: converts argv[1] into argv[1] + ".wav" and returns the exit status.
// `maxRiffSize` is lowered only by tests.
int RunWrap(int argc, const char* const* argv,
            std::uint64_t maxRiffSize = WaveWriter::kMaxRiffSize);

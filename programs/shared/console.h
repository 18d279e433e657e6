// Lines that more than one program prints on standard output.
#pragma once

#include "wave_format.h"

// Writes HeaderLine() of `format` to standard output.
void PrintHeader(const WaveFormat& format);

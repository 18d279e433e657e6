/*
 * Writes the text as HeaderLine returns it; fputs adds no newline.
 */
#include "console.h"

#include <cstdio>

void PrintHeader(const WaveFormat& format) { std::fputs(HeaderLine(format).c_str(), stdout); }

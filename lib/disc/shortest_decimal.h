// The shortest decimal that reads back as a double, made with the C library alone, for a C++
// library without floating std::to_chars (the page's, emscripten's libc++).
#pragma once

#include <string>

// What std::to_chars(first, last, value) writes: the fewest significant digits that strtod reads
// back as `value` (of several such, the nearest to it), in fixed or scientific notation,
// whichever is shorter (fixed on a tie): "1234.8", "0.001", "1e+22", "-0", "inf", "nan".
std::string ShortestRoundTrip(double value);

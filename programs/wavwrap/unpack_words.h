#pragma once

#include <cstdint>

#include "bit_stream_reader.h"

// Fills up to `count` samples with the 14-bit words of `reader` and returns how many were filled
// (0 to count). Fewer than `count` means the stream has ended; a word cut short by the end is
// dropped. Never throws.
int UnpackWords(std::int16_t* samples, int count, BitStreamReader& reader);

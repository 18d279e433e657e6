#pragma once

#include <cstdint>

#include "bit_stream_reader.h"

// Fills up to `sampleCount` samples with the 14-bit words of `reader` and returns how many were
// filled (0 to sampleCount). Fewer means the stream has ended (reader.Failed() tells a read
// error from the end of the file); a word cut short by the end is dropped. The reader's
// EOFBSException, its sign of the end, is caught here and goes no further: this never throws.
int UnpackWords(std::int16_t* samples, int sampleCount, BitStreamReader& reader);

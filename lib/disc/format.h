// Numbers and names as the reports print them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dts_scanner.h"
#include "wave_format.h"

// "3:07.345": minutes, seconds and milliseconds.
std::string PlayingTime(double seconds);

// The shortest decimal that reads back as `value` ("1234.8", "3"), for JSON and the reports.
std::string ShortestDecimal(double value);

// `value` with `decimals` digits after the point.
std::string Fixed(double value, int decimals);

// "6 (5 and LFE)", "2", "user-defined arrangement 12": a stream's channels.
std::string Channels(const dts::CoreHeader& h);

// "1 byte", "1792 bytes": a count and its noun, in the plural (`plural`, or the noun and an
// "s") when the count is not 1.
std::string Count(std::uint64_t count, const std::string& noun, const std::string& plural = "");

// The format tag of a WAVE file that holds a DTS stream as it is (WAVE_FORMAT_DTS).
inline constexpr std::uint16_t kDtsFormatTag = 0x2001;

// "PCM, 2 channels, 44100 Hz, 16 bits": a WAVE format record; a format other than PCM by its
// number, and named where it is DTS ("format 8193 (DTS)": a stream put into a WAVE file as it is,
// as `ffmpeg -c copy` writes one).
std::string FormatRecord(const WaveFormat& format);

// `text` as a terminal may be given it: each control character as \xHH (C0 and DEL) or \u00HH
// (C1, U+0080 to U+009F, which terminals take as controls too), and each byte that is no part
// of valid UTF-8 as \xHH; the rest as it is. A title or a name from a file then moves no cursor,
// clears no screen and sets no window's title.
std::string Printable(std::string_view text);

#include "format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "sheet_text.h"
#include "shortest_decimal.h"

std::string PlayingTime(double seconds) {
  const auto millis = static_cast<std::uint64_t>(std::llround(seconds * 1000));
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%llu:%02llu.%03llu",
                static_cast<unsigned long long>(millis / 60000),
                static_cast<unsigned long long>(millis / 1000 % 60),
                static_cast<unsigned long long>(millis % 1000));
  return text.data();
}

std::string ShortestDecimal(double value) {
#if defined(__cpp_lib_to_chars)
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
#else
  // A C++ library without floating std::to_chars (emscripten's, for the page): the same text.
  return ShortestRoundTrip(value);
#endif
}

std::string Fixed(double value, int decimals) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

std::string Count(std::uint64_t count, const std::string& noun, const std::string& plural) {
  if (count == 1) return "1 " + noun;
  return std::to_string(count) + " " + (plural.empty() ? noun + "s" : plural);
}

std::string Channels(const dts::CoreHeader& h) {
  if (h.channels == 0) {
    return "user-defined arrangement " + std::to_string(h.channelArrangement) +
           (h.lfe ? " and LFE" : "");
  }
  if (!h.lfe) return std::to_string(h.channels);
  return std::to_string(h.TotalChannels()) + " (" + std::to_string(h.channels) + " and LFE)";
}

std::string FormatRecord(const WaveFormat& f) {
  const std::string tag = f.formatTag == 1               ? "PCM"
                          : f.formatTag == kDtsFormatTag ? "format 8193 (DTS)"
                                                         : "format " + std::to_string(f.formatTag);
  return tag + ", " + Count(f.channels, "channel") + ", " + std::to_string(f.sampleRate) + " Hz, " +
         std::to_string(f.bitsPerSample) + " bits";
}

namespace {

// "\x1B" (a byte) or "\u009B" (a character).
std::string Escape(char kind, unsigned value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "\\%c%0*X", kind, kind == 'x' ? 2 : 4, value);
  return text.data();
}

// The length of the UTF-8 sequence that `lead` begins, were it valid; 0 for no lead byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = SequenceLength(lead);
    if (lead < 0x20 || lead == 0x7F || length == 0 || i + length > text.size() ||
        !cue::IsValidUtf8(text.substr(i, length))) {
      shown += Escape('x', lead);
      ++i;
    } else if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      shown += Escape('u', static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      shown.append(text.substr(i, length));
      i += length;
    }
  }
  return shown;
}

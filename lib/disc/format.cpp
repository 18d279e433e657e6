#include "format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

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

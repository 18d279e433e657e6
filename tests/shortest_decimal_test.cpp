// The shortest decimal of our own (for a C++ library without floating std::to_chars) against
// std::to_chars itself, over the doubles where the two could part: every power of two and of ten
// and their neighbours (where the doubles below lie closer than those above), whole numbers past
// 2^53 (written whole in fixed notation), the figures the reports print, and random bits.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "shortest_decimal.h"

namespace {

std::string Native(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Counts the values where the two differ, showing the first few.
class Compare {
 public:
  void operator()(double value) {
    const std::string native = Native(value);
    const std::string own = ShortestRoundTrip(value);
    if (native != own && ++differ_ <= 10) {
      ADD_FAILURE() << "bits " << std::hex << Bits(value) << ": std::to_chars " << native
                    << ", ours " << own;
    }
  }
  // The value and the doubles on each side of it.
  void AndNeighbours(double value) {
    (*this)(value);
    (*this)(std::nextafter(value, 0.0));
    (*this)(std::nextafter(value, std::numeric_limits<double>::infinity()));
  }
  int Differ() const { return differ_; }

 private:
  static std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  int differ_ = 0;
};

TEST(ShortestRoundTrip, WritesWhatStdToCharsWrites) {
  Compare compare;
  for (int e = -1074; e <= 1023; ++e) compare.AndNeighbours(std::ldexp(1.0, e));
  for (int e = -323; e <= 308; ++e) {
    compare.AndNeighbours(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  }
  for (std::int64_t k = 0; k < 3000; ++k) {
    compare(static_cast<double>(k) / 10);
    compare(static_cast<double>(k) / 1000);
    compare(std::ldexp(static_cast<double>(2 * k + 1), 40 + static_cast<int>(k % 30)));  // whole
  }
  // What the reports print: rates in kbit/s, seconds, sample rates, megabytes.
  for (const double rate : {1234.8, 1411.2, 1536.0, 768.0, 754.5, 1509.75, 2048.0 * 44100 / 512}) {
    for (int frames = 1; frames < 300; ++frames) {
      compare(rate);
      compare(frames * 512.0 / 44100);
      compare(frames * 1792.0 / 1e6);
      compare(rate * frames / 1000);
    }
  }
  std::mt19937_64 random(2024);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    compare(value);
    compare(std::uniform_real_distribution<double>(0, 1e6)(random));
  }
  EXPECT_EQ(compare.Differ(), 0);
}

TEST(ShortestRoundTrip, WritesTheCasesThatShowTheRules) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1234.8, "1234.8"},  // the carriage's rate, as the report says it
      {5.004, "5.004"},
      {3, "3"},
      {0.001, "0.001"},   // a tie between 0.001 and 1e-03: fixed
      {0.0001, "1e-04"},  // shorter than 0.0001
      {1e-05, "1e-05"},
      {123456, "123456"},
      {1e22, "1e+22"},
      {1e100, "1e+100"},
      {std::ldexp(1.0, 60), "1152921504606846976"},  // whole
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-0.0, "-0"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {9007199254740993.0, "9007199254740992"},  // 2^53 + 1 is not a double; 2^53 is
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortestRoundTrip(c.value), c.text) << c.text;
}

}  // namespace

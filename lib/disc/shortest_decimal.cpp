#include "shortest_decimal.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The digits of a decimal, d.ddd x 10^exponent, without trailing zeros.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// `value` (positive, finite) rounded to `precision` significant digits, as printf rounds it.
Decimal Rounded(double value, int precision) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*e", precision - 1, value);
  const std::string_view printed(text.data());
  Decimal d;
  const std::size_t e = printed.find('e');
  for (const char c : printed.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  d.exponent = std::atoi(printed.data() + e + 1);
  return d;
}

double ValueOf(const Decimal& d) {
  const std::string text =
      d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(d.exponent);
  return std::strtod(text.c_str(), nullptr);
}

// The neighbour of `d` one unit up or down in its last digit, with as many digits.
Decimal Step(Decimal d, bool up) {
  std::string& s = d.digits;
  std::size_t i = s.size();
  if (up) {
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    if (i == 0) {
      // 9.99 up is 10.0: one digit more at the front, the last one dropped.
      s.insert(s.begin(), '1');
      s.pop_back();
      ++d.exponent;
    } else {
      ++s[i - 1];
    }
  } else {
    while (i > 0 && s[i - 1] == '0') s[--i] = '9';
    --s[i - 1];
    if (s[0] == '0') {
      // 1.00 down is 0.999: one digit more at the end.
      s.erase(s.begin());
      s += '9';
      --d.exponent;
    }
  }
  return d;
}

void DropTrailingZeros(Decimal& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

// The fewest digits that read back as `value`. The nearest decimal of n digits is printf's; where
// it does not read back, the one on the other side of `value` may (beside a power of two, where
// the doubles below lie twice as close as those above).
Decimal Shortest(double value) {
  for (int precision = 1; precision < 17; ++precision) {
    Decimal nearest = Rounded(value, precision);
    const double back = ValueOf(nearest);
    if (back == value) return nearest;
    Decimal other = Step(nearest, back < value);
    if (ValueOf(other) == value) return other;
  }
  return Rounded(value, 17);  // always reads back
}

std::string Scientific(const Decimal& d) {
  std::array<char, 48> text{};
  if (d.digits.size() > 1) {
    std::snprintf(text.data(), text.size(), "%c.%se%+03d", d.digits[0], d.digits.c_str() + 1,
                  d.exponent);
  } else {
    std::snprintf(text.data(), text.size(), "%ce%+03d", d.digits[0], d.exponent);
  }
  return text.data();
}

// `d`, the shortest decimal of `value`, in fixed notation. A whole number is written whole, every
// digit of it, as printf's %.0f writes it (and std::to_chars does): 2^60 is 1152921504606846976,
// not the shortest digits padded with zeros, 1152921504606847000.
std::string Fixed(const Decimal& d, double value) {
  const auto n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
  if (d.exponent >= n - 1) {
    std::array<char, 400> text{};
    std::snprintf(text.data(), text.size(), "%.0f", value);
    return text.data();
  }
  const std::size_t point = static_cast<std::size_t>(d.exponent) + 1;
  return d.digits.substr(0, point) + "." + d.digits.substr(point);
}

}  // namespace

std::string ShortestRoundTrip(double value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0";
  Decimal d = Shortest(std::fabs(value));
  DropTrailingZeros(d);
  const std::string fixed = Fixed(d, std::fabs(value));
  const std::string scientific = Scientific(d);
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

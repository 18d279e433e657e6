#include "json_writer.h"

#include <array>
#include <cstdio>

#include "format.h"

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when its first byte does
// not begin one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or
// cut short).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string Escaped(unsigned char byte) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "\\u%04X", byte);
  return text.data();
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default: {
        // A control character, or a byte that begins no valid sequence, is escaped.
        const std::size_t length = c < 0x20 ? 0 : Utf8SequenceLength(text.substr(i));
        if (length == 0) {
          out += Escaped(c);
          break;
        }
        out.append(text.substr(i, length));
        i += length - 1;
      }
    }
    ++i;
  }
  out += '"';
  return out;
}

void JsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) text_ += ',';
  empty_.back() = false;
  text_ += '\n';
  text_.append(2 * empty_.size(), ' ');
}

void JsonWriter::Open(char bracket) {
  Separate();
  text_ += bracket;
  empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  if (!wasEmpty) {
    text_ += '\n';
    text_.append(2 * empty_.size(), ' ');
  }
  text_ += bracket;
  if (empty_.empty()) text_ += '\n';
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  text_ += JsonString(key);
  text_ += ": ";
  afterKey_ = true;
}

void JsonWriter::Value(std::string_view literal) {
  Separate();
  text_ += literal;
}

void JsonWriter::Number(double value) { Value(ShortestDecimal(value)); }

void Member(JsonWriter& json, const char* key, bool known, double value) {
  json.Key(key);
  known ? json.Number(value) : json.Null();
}

void Member(JsonWriter& json, const char* key, bool known, std::uint64_t value) {
  json.Key(key);
  known ? json.Number(value) : json.Null();
}

// What the platform layer does the same way on every system: UTF-8 and UTF-16 (see platform.h).
#include "platform.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "error_text.h"
#include "platform_internal.h"

namespace platform {

// The file calls of both systems are the C runtime's (open, read, write; _wopen, _read, _write on
// Windows), which report through errno.
int LastError() { return errno != 0 ? errno : EIO; }

std::string ErrorText(int error) { return ::ErrorText(error); }

namespace internal {

std::string HiddenName(std::string_view prefix, std::uint64_t number) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(prefix);
  name.append(6, '0');
  for (std::size_t i = name.size(); i > prefix.size(); --i) {
    name[i - 1] = kDigits[number % kDigits.size()];
    number /= kDigits.size();
  }
  return name;
}

std::uint64_t HiddenNameSeed() {
  std::random_device device;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return ((std::uint64_t{device()} << 32) | device()) ^ now;
}

}  // namespace internal

namespace {

// What a UTF-8 byte starts: the length of its sequence, the code point bits it holds, and the
// least code point the sequence may stand for. Anything less is an overlong form, which would
// give one name a second spelling.
struct Lead {
  std::size_t length;
  std::uint32_t bits;
  std::uint32_t least;
};

Lead ReadLead(unsigned char byte) {
  if (byte < 0x80) return {1, byte, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, byte & 0x1Fu, 0x80};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, byte & 0x0Fu, 0x800};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, byte & 0x07u, 0x10000};
  return {1, byte, 0x110000};  // a continuation byte, or one that starts nothing: never valid
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    const bool pairs = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                       text[i + 1] <= 0xDFFF;
    if (pairs) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {  // a lone surrogate too
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

namespace {

// The code point of the sequence that starts at text[i], and its length; a length of 0 where the
// bytes there are no sequence of UTF-8 (surrogates, being names' own, are).
std::size_t ReadSequence(std::string_view text, std::size_t i, std::uint32_t& c) {
  const auto [length, bits, least] = ReadLead(static_cast<unsigned char>(text[i]));
  c = bits;
  bool valid = i + length <= text.size();
  for (std::size_t k = 1; valid && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    valid = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3Fu);
  }
  return valid && c >= least && c <= 0x10FFFF ? length : 0;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string utf16;
  utf16.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t c = 0;
    const std::size_t length = ReadSequence(text, i, c);
    if (length == 0) {
      utf16 += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      utf16 += static_cast<char16_t>(c);
    }
    i += length;
  }
  return utf16;
}

namespace {

// Whether `text` is UTF-8 as Utf16FromUtf8() reads it: every byte in a sequence, a lone
// surrogate's included.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t c = 0;
    const std::size_t length = ReadSequence(text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::u16string WidenPath(std::string_view path,
                         const std::function<std::u16string(std::string_view)>& ansi) {
  std::u16string wide;
  for (;;) {
    const std::size_t cut = path.find_first_of("/\\");
    const std::string_view part = path.substr(0, cut);
    wide += IsUtf8(part) ? Utf16FromUtf8(part) : ansi(part);
    if (cut == std::string_view::npos) return wide;
    wide += static_cast<char16_t>(path[cut]);
    path.remove_prefix(cut + 1);
  }
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The device that the part of a path `part` names, in capitals, or "" for none. Windows reads a
// device's name in the part before its first dot, with the spaces at its end dropped: "nul",
// "NUL.txt", "Nul .tar.gz" and "com1.x.dts" all lead to a device, in any directory.
std::string DeviceName(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  std::string upper = AsciiUpper(base);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return upper;
  }
  if (upper.starts_with("COM") || upper.starts_with("LPT")) {
    const std::string_view number = std::string_view{upper}.substr(3);
    const bool digit = number.size() == 1 && number[0] >= '0' && number[0] <= '9';
    // Superscript one, two and three, in UTF-8.
    const bool superscript = number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
    if (digit || superscript) return upper;
  }
  return "";
}

}  // namespace

std::string WindowsNameFault(std::string_view path) {
  if (path.starts_with(R"(\\.\)")) return "";
  if (path.starts_with(R"(\\?\)")) {
    path.remove_prefix(4);
    if (path.starts_with(R"(UNC\)")) path.remove_prefix(4);
  }
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') path.remove_prefix(2);
  std::string_view last;
  for (;;) {
    const std::size_t cut = path.find_first_of("/\\");
    const std::string_view part = path.substr(0, cut);
    for (const char c : part) {
      if (static_cast<unsigned char>(c) < 0x20) return "it holds a control character";
      if (std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos) {
        return std::string("it holds '") + c + "'";
      }
    }
    if (const std::string device = DeviceName(part); !device.empty()) {
      return device + " names a device";
    }
    last = part;
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  if (last == "." || last == "..") return "";
  if (last.ends_with('.')) return "it ends in a dot";
  if (last.ends_with(' ')) return "it ends in a space";
  return "";
}

}  // namespace platform

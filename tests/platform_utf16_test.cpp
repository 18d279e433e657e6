// The UTF-16 <-> UTF-8 conversions through which Windows file names pass, checked here on every
// system: each pair below is spelled out code unit by code unit and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform.h"

namespace {

struct Pair {
  std::u16string utf16;
  std::string utf8;
};

// Every UTF-16 string, paired or not, has exactly one UTF-8 (WTF-8) form, and back.
const Pair kPairs[] = {
    {u"", ""},
    {u"song.dts", "song.dts"},
    {u"\x7F", "\x7F"},
    {u"\x80", "\xC2\x80"},
    {u"\x7FF", "\xDF\xBF"},
    {u"\x800", "\xE0\xA0\x80"},
    {u"\xFFFF", "\xEF\xBF\xBF"},
    {u"\x3A9\x3BC\x3AD\x3B3\x3B1 \x2013 \x6771\x4EAC.dts",  // Greek, en dash, Japanese
     "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC.dts"},
    {u"\xD800\xDC00", "\xF0\x90\x80\x80"},  // U+10000, the first pair
    {u"\xD83C\xDFB5", "\xF0\x9F\x8E\xB5"},  // U+1F3B5, a musical note
    {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last
    {u"a\xD800"
     u"b",
     "a\xED\xA0\x80"
     "b"},                                          // a high surrogate alone
    {u"\xDC00", "\xED\xB0\x80"},                    // a low surrogate alone
    {u"\xDFFF\xD800", "\xED\xBF\xBF\xED\xA0\x80"},  // low before high: no pair
    {u"x\xDBFF", "x\xED\xAF\xBF"},                  // a high surrogate at the end
    {u"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
};

TEST(PlatformUtf16, EveryNameHasOneUtf8FormAndComesBack) {
  for (const Pair& p : kPairs) {
    EXPECT_EQ(platform::Utf8FromUtf16(p.utf16), p.utf8) << p.utf8;
    EXPECT_EQ(platform::Utf16FromUtf8(p.utf8), p.utf16) << p.utf8;
  }
}

TEST(PlatformUtf16, BytesThatAreNotUtf8BecomeOneReplacementEach) {
  const Pair kCases[] = {
      {u"\xFFFD", "\x80"},                                // a continuation byte alone
      {u"\xFFFD", "\xFF"},                                // a byte no sequence has
      {u"\xFFFD\xFFFD", "\xC0\xAF"},                      // '/' in two bytes: overlong
      {u"\xFFFD\xFFFD\xFFFD", "\xE0\x80\xAF"},            // '/' in three bytes: overlong
      {u"\xFFFD\xFFFD\xFFFD\xFFFD", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
      {u"\xFFFD\xFFFD", "\xE6\x9D"},                      // cut short at the end
      {u"\xFFFD\xFFFD"
       u"A",
       "\xE6\x9D"
       "A"},  // cut short by an ASCII byte
      {u"\xFFFD"
       u"A\x6771",
       "\xF0"
       "A\xE6\x9D\xB1"},  // what follows is read afresh
  };
  for (const Pair& c : kCases) EXPECT_EQ(platform::Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

// A path's parts that are not UTF-8 go to the ANSI code page's reading, each alone: here one that
// shows which bytes it was given, each byte as the character of its value (Windows-1252 would
// differ only from 80 to 9F), in brackets.
TEST(PlatformUtf16, APathsPartsThatAreNotUtf8AreReadInTheAnsiCodePage) {
  const auto ansi = [](std::string_view bytes) {
    std::u16string text = u"[";
    for (const char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    return text + u"]";
  };
  const Pair kCases[] = {
      {u"", ""},
      {u"Caf\xE9.wav", "Caf\xC3\xA9.wav"},  // UTF-8 as such
      {u"[Caf\xE9.wav]", "Caf\xE9.wav"},    // the bytes of a sheet in a code page
      {u"[\xCA\xE8\xED\xEE.wav]", "\xCA\xE8\xED\xEE.wav"},
      // A folder of the command line, in UTF-8, then a sheet's name: each part as it is.
      {u"C:\\\x41A\x438\\[Caf\xE9.wav]", "C:\\\xD0\x9A\xD0\xB8\\Caf\xE9.wav"},
      {u"dir/[\xE9]/x.wav", "dir/\xE9/x.wav"},
      {u"a\xD800/b", "a\xED\xA0\x80/b"},  // a lone surrogate is a name's own, not a code page's
      {u"/", "/"},
      {u"[\xE9]\\", "\xE9\\"},
  };
  for (const Pair& c : kCases) EXPECT_EQ(platform::WidenPath(c.utf8, ansi), c.utf16) << c.utf8;
}

}  // namespace

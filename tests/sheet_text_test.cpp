#include "sheet_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cue::SheetEncoding;

TEST(DecodeSheetText, ReadsEachEncodingAsUtf8) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
    SheetEncoding encoding;
  } cases[] = {
      {"ASCII", "TITLE \"Disc\"\r\n", "TITLE \"Disc\"\r\n", SheetEncoding::kUtf8},
      {"UTF-8 with its mark, kept", "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"",
       "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"", SheetEncoding::kUtf8},
      // EAC's ANSI sheet: é, the euro sign and curly quotes of the 80..9F block, ÿ at the top.
      {"Windows-1252", "TITLE \"Caf\xE9 \x80 \x93x\x94 \xFF\"",
       "TITLE \"Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC3\xBF\"",
       SheetEncoding::kWindows1252},
      // One byte that no UTF-8 sequence starts with is enough: the whole sheet is the code page.
      {"mostly UTF-8, one stray byte", "\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9",
       SheetEncoding::kWindows1252},
      {"UTF-16LE with a pair and a lone surrogate",
       std::string("\xFF\xFE"
                   "A\0\x3D\xD8\x00\xDE\x00\xD8!\0",
                   12),
       "A\xF0\x9F\x98\x80\xEF\xBF\xBD!", SheetEncoding::kUtf16},
      {"UTF-16BE with an odd last byte", std::string("\xFE\xFF\0\xE9x", 5), "\xC3\xA9\xEF\xBF\xBD",
       SheetEncoding::kUtf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cue::SheetText decoded = cue::DecodeSheetText(c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.encoding, c.encoding);
    if (c.encoding != SheetEncoding::kUtf8) {
      EXPECT_TRUE(cue::IsValidUtf8(decoded.text));
    }
  }
}

TEST(DecodeSheetText, TellsUtf8FromWhatOnlyLooksLikeIt) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},  // 2, 3, 4 bytes; U+10FFFF
      {"\xC3", false},                                                 // cut short
      {"\xE2\x82", false},
      {"\xC0\xAF", false},          // an overlong '/'
      {"\xE0\x80\xAF", false},      // the same in three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a continuation alone
      {"\xC3\x28", false},          // a lead byte before ASCII
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(cue::IsValidUtf8(c.bytes), c.valid);
  }
}

// Every byte has its character and comes back from it, the five the code page leaves undefined
// included: a name read from the sheet still finds an image named with the sheet's own bytes.
TEST(DecodeSheetText, Windows1252GoesBothWaysForEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = cue::Windows1252ToUtf8(all);
  EXPECT_TRUE(cue::IsValidUtf8(text));
  EXPECT_EQ(cue::Utf8ToWindows1252(text), all);
  EXPECT_EQ(cue::Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"),
            "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  EXPECT_EQ(cue::Windows1252ToUtf8("\x8A\x9F"), "\xC5\xA0\xC5\xB8");  // Š, Ÿ

  // Characters the code page lacks, and text that is no UTF-8, have no way back.
  EXPECT_EQ(cue::Utf8ToWindows1252("\xCE\xB1"), std::nullopt);  // Greek alpha
  EXPECT_EQ(cue::Utf8ToWindows1252("\xC2\x80"), std::nullopt);  // U+0080: 80 is the euro's
  EXPECT_EQ(cue::Utf8ToWindows1252("Caf\xE9"), std::nullopt);
}

}  // namespace

// The text of a cue sheet before it is parsed: told from the other inputs, and read as UTF-8
// whatever its writer used: UTF-16 (with a byte order mark, as some rippers write a sheet whose
// titles their code page lacks), UTF-8, or, when it is neither, Windows-1252 (older EAC and
// other Windows programs wrote sheets in the ANSI code page, and Western ones in this one).
// Pure: bytes in, text out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cue {

enum class SheetEncoding {
  kUtf8,         // as it was (a UTF-8 byte order mark, if any, kept for the parser to skip)
  kUtf16,        // little- or big-endian, told by its byte order mark
  kWindows1252,  // not valid UTF-8: every byte read as that code page
};

struct SheetText {
  std::string text;  // valid UTF-8, except where the input was UTF-8 already: then as it was
  SheetEncoding encoding = SheetEncoding::kUtf8;
};

// A sheet's bytes as text to parse. Starting with FF FE or FE FF: UTF-16, each unit that is not
// UTF-16 (a lone surrogate, an odd last byte) made U+FFFD. Otherwise valid UTF-8 (ASCII is) as it
// is, and anything else as Windows-1252, so that "Caf\xE9" reads as "Café".
SheetText DecodeSheetText(std::string_view bytes);

// Whether `bytes` are UTF-8 as the standard has it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes);

// Each byte as the Windows-1252 character it stands for, in UTF-8. The five bytes the code page
// leaves undefined (81, 8D, 8F, 90, 9D) become the C1 controls of the same value, as web
// browsers read them, so that every byte has a character and the way back is exact.
std::string Windows1252ToUtf8(std::string_view bytes);

// The way back: the bytes a Windows-1252 text held, for a name decoded from such a sheet (the
// image on disk may still bear the sheet's own bytes). Nothing when `text` is not valid UTF-8
// or holds a character the code page has no byte for.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

// A sheet is told by its name's suffix (.cue, in any case) and then by its content: a small
// text whose first command is one a sheet has. Content alone would not do: a stream file may
// start with any bytes (a tag that reads "TITLE ..."), and a stream, WAVE or FLAC file must
// never be taken for a sheet; the suffix alone would take a stream misnamed .cue for one. A
// file named .cue that is no sheet by content is read as any other file.
bool HasCueSuffix(std::string_view path);
// Whether `text` starts (after an optional UTF-8 byte order mark and blank lines) with a
// command of a cue sheet, and holds no byte 0.
bool LooksLikeCueSheet(std::string_view text);

// `word` in upper case (ASCII letters only): how a sheet's commands are compared.
std::string UpperCase(std::string_view word);

}  // namespace cue

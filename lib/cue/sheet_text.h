// The text of a cue sheet before it is parsed: told from the other inputs, and read as UTF-8
// whatever it was written in. Pure: no files, no printing.
#pragma once

#include <string>
#include <string_view>

namespace cue {

// A sheet is told by its name's suffix (.cue, in any case) and then by its content: a small
// text whose first command is one a sheet has. Content alone would not do: a stream file may
// start with any bytes (a tag that reads "TITLE ..."), and a stream, WAVE or FLAC file must
// never be taken for a sheet; the suffix alone would take a stream misnamed .cue for one. A
// file named .cue that is no sheet by content is read as any other file.
bool HasCueSuffix(std::string_view path);
// Whether `text` starts (after an optional UTF-8 byte order mark and blank lines) with a
// command of a cue sheet, and holds no byte 0.
bool LooksLikeCueSheet(std::string_view text);

// The text of a sheet as it is parsed: one that starts with a UTF-16 byte order mark (as some
// rippers write a sheet whose titles their code page lacks) in UTF-8; any other as it is. A
// unit that is not UTF-16 (a lone surrogate, an odd last byte) becomes U+FFFD.
std::string SheetText(std::string_view bytes);

// `word` in upper case (ASCII letters only): how a sheet's commands are compared.
std::string UpperCase(std::string_view word);

}  // namespace cue

// Test driver for sheets against real tools: reads a cdrdao .toc file or a cue sheet and prints
// what the parser gives, one line for each file, track and index, so that a script can set it
// beside what cdrdao and toc2cue say of the same disc:
//
//   file FILE TYPE NAME
//   track NUMBER TYPE FILE PREGAP_FRAMES TITLE
//   index TRACK NUMBER FILE BYTE
//
//   sheet_layout toc|cue <sheet>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "cue_sheet.h"
#include "sheet_text.h"
#include "toc_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sheet_layout toc|cue <sheet>\n";
    return 2;
  }
  const std::string kind = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  const std::string text = cue::DecodeSheetText(bytes).text;
  std::optional<cue::CueSheet> sheet;
  if (kind == "toc") {
    const cue::TocResult result = cue::ParseTocFile(text);
    if (!result.sheet) {
      std::cerr << "line " << result.line << ": " << cue::Describe(result.error) << "\n";
      return 1;
    }
    sheet = result.sheet;
  } else {
    const cue::CueResult result = cue::ParseCueSheet(text);
    if (!result.sheet) {
      std::cerr << "line " << result.line << ": " << cue::Describe(result.error) << "\n";
      return 1;
    }
    sheet = result.sheet;
  }
  for (std::size_t f = 0; f < sheet->files.size(); ++f) {
    std::cout << "file " << f << " " << sheet->files[f].type << " " << sheet->files[f].name << "\n";
  }
  for (const cue::Track& track : sheet->tracks) {
    std::cout << "track " << track.number << " " << track.type << " " << track.file << " "
              << track.pregap << " " << track.title << "\n";
    for (const cue::Index& index : track.indexes) {
      std::cout << "index " << track.number << " " << index.number << " " << index.file << " "
                << index.Byte() << "\n";
    }
  }
  return std::cout.good() ? 0 : 1;
}

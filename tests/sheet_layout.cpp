// Test driver for sheets against real tools: reads a cdrdao .toc file, a cue sheet, or a FLAC
// file's own sheet (its CUESHEET block, or its CUESHEET tag parsed as a cue sheet) and prints
// what the reader gives, one line for each file, track and index, so that a script can set it
// beside what cdrdao, toc2cue and flac say of the same disc:
//
//   file FILE TYPE NAME
//   track NUMBER TYPE FILE PREGAP_FRAMES TITLE
//   index TRACK NUMBER FILE BYTE
//
//   sheet_layout toc|cue|flac|flac-tag <file>
//
// Exits 3 for a FLAC file where the build reads no FLAC.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "cue_sheet.h"
#include "file.h"
#include "flac_reader.h"
#include "sheet_text.h"
#include "toc_file.h"

namespace {

// The FLAC file's block, or its tag's text; false when it cannot be read.
bool ReadFlac(const char* path, std::optional<cue::CueSheet>& block, std::string& tag) {
  File file;
  FlacReader reader;
  if (!file.Open(path, File::Mode::kRead) || !reader.Open(file, {})) return false;
  block = reader.CueSheetBlock();
  tag = reader.CueSheetTag();
  return true;
}

void Print(const cue::CueSheet& sheet) {
  for (std::size_t f = 0; f < sheet.files.size(); ++f) {
    std::cout << "file " << f << " " << sheet.files[f].type << " " << sheet.files[f].name << "\n";
  }
  for (const cue::Track& track : sheet.tracks) {
    std::cout << "track " << track.number << " " << track.type << " " << track.file << " "
              << track.pregap << " " << track.title << "\n";
    for (const cue::Index& index : track.indexes) {
      std::cout << "index " << track.number << " " << index.number << " " << index.file << " "
                << index.Byte() << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sheet_layout toc|cue|flac|flac-tag <file>\n";
    return 2;
  }
  std::string kind = argv[1];
  std::optional<cue::CueSheet> sheet;
  std::string bytes;
  if (kind == "flac" || kind == "flac-tag") {
    if (!FlacReader::Available()) {
      std::cerr << "this build reads no FLAC\n";
      return 3;
    }
    if (!ReadFlac(argv[2], sheet, bytes)) {
      std::cerr << "cannot read " << argv[2] << " as FLAC\n";
      return 1;
    }
    if (kind == "flac" && !sheet) {
      std::cerr << argv[2] << " has no CUESHEET block\n";
      return 1;
    }
    kind = kind == "flac" ? "block" : "cue";
  } else {
    std::ifstream in(argv[2], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::cerr << "cannot read " << argv[2] << "\n";
      return 1;
    }
  }
  const std::string text = cue::DecodeSheetText(bytes).text;
  if (kind == "toc") {
    const cue::TocResult result = cue::ParseTocFile(text);
    if (!result.sheet) {
      std::cerr << "line " << result.line << ": " << cue::Describe(result.error) << "\n";
      return 1;
    }
    sheet = result.sheet;
  } else if (kind != "block") {
    const cue::CueResult result = cue::ParseCueSheet(text);
    if (!result.sheet) {
      std::cerr << "line " << result.line << ": " << cue::Describe(result.error) << "\n";
      return 1;
    }
    sheet = result.sheet;
  }
  Print(*sheet);
  return std::cout.good() ? 0 : 1;
}

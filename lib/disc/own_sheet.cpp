#include "own_sheet.h"

#include <algorithm>

#include "sheet_input.h"
#include "sheet_text.h"

namespace {

// `sheet` as a sheet of its one file, or nothing where its tracks or indexes lie in several.
std::optional<cue::CueSheet> OfOneFile(const cue::CueSheet& sheet) {
  const std::size_t file = sheet.tracks.front().file;
  const bool one = std::all_of(sheet.tracks.begin(), sheet.tracks.end(), [file](const auto& t) {
    return t.file == file && std::all_of(t.indexes.begin(), t.indexes.end(),
                                         [file](const cue::Index& i) { return i.file == file; });
  });
  if (!one) return std::nullopt;
  cue::CueSheet only = sheet;
  only.files = {sheet.files[file]};
  for (cue::Track& t : only.tracks) {
    t.file = 0;
    for (cue::Index& i : t.indexes) i.file = 0;
  }
  return only;
}

}  // namespace

std::string OwnSheetName(OwnSheet from) {
  switch (from) {
    case OwnSheet::kFlacBlock:
      return "its CUESHEET block";
    case OwnSheet::kFlacTag:
      return "its CUESHEET tag";
    case OwnSheet::kWavpackTag:
      return "its cuesheet tag";
    case OwnSheet::kNone:
      break;
  }
  return "no sheet of its own";
}

std::optional<ImageSheet> OwnSheetOf(const std::optional<cue::CueSheet>& block,
                                     std::string_view tag, OwnSheet tagFrom, std::string& refused) {
  refused.clear();
  if (!tag.empty()) {
    // A tag is text as a sheet beside the file is, in whatever encoding its writer used.
    const std::string text = cue::DecodeSheetText(tag).text;
    const cue::CueResult parsed = cue::ParseCueSheet(text);
    if (!parsed.sheet) {
      refused = OwnSheetName(tagFrom) + " cannot be read: " + RefusalOf(text, parsed);
    } else if (auto one = OfOneFile(*parsed.sheet)) {
      return ImageSheet{std::move(*one), tagFrom};
    } else {
      refused = OwnSheetName(tagFrom) + " cannot be read: its tracks lie in " +
                std::to_string(parsed.sheet->files.size()) + " files, not in this one alone";
    }
  }
  if (block) return ImageSheet{*block, OwnSheet::kFlacBlock};
  return std::nullopt;
}

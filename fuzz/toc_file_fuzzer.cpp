// The .toc parser (and the decoding of a sheet's text) on arbitrary bytes: it must never read
// past them, and what it returns must hold together as a sheet that the track layering can take:
// - tracks numbered 1, 2, 3... (at most 99), each with INDEX 01 and indexes numbered one after
//   another from 0 or 1, each in a file the sheet names; an index's frame is its byte's; INDEX 00
//   and 02 on never on the wrong side of INDEX 01 in its file, and each track's INDEX 01 at or
//   after the one before it in the same file;
// - every title valid UTF-8;
// - a refusal names a line of the text (or 0, for no track at all);
// - the same text with LF line ends turned into CRLF gives the same answer;
// - decoding the bytes as a sheet's text gives UTF-8 where it changed them, and a Windows-1252
//   reading gives back the very bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "sheet_text.h"
#include "toc_file.h"

namespace {

bool Same(const cue::TocResult& a, const cue::TocResult& b) {
  if (a.sheet.has_value() != b.sheet.has_value()) return false;
  return a.sheet ? *a.sheet == *b.sheet : a.line == b.line && a.error == b.error;
}

void CheckSheet(const cue::CueSheet& sheet) {
  Check(!sheet.tracks.empty() && sheet.tracks.size() <= 99 && !sheet.files.empty(),
        "1..99 tracks in files");
  Check(cue::IsValidUtf8(sheet.title) && cue::IsValidUtf8(sheet.performer), "UTF-8 texts");
  std::vector<std::optional<std::uint64_t>> lastStart(sheet.files.size());
  for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
    const cue::Track& track = sheet.tracks[t];
    Check(track.number == static_cast<int>(t) + 1, "tracks numbered from 1, one by one");
    Check(cue::IsValidUtf8(track.title) && cue::IsValidUtf8(track.performer) &&
              cue::IsValidUtf8(track.songwriter),
          "UTF-8 titles");
    Check(!track.indexes.empty() && track.indexes.front().number <= 1, "from INDEX 00 or 01");
    const cue::Index& start = track.Start();
    Check(track.file == start.file && start.file < sheet.files.size(), "starts at INDEX 01");
    for (std::size_t i = 0; i < track.indexes.size(); ++i) {
      const cue::Index& index = track.indexes[i];
      Check(i == 0 || index.number == track.indexes[i - 1].number + 1, "index numbers rising");
      Check(index.file < sheet.files.size(), "indexes in the sheet's files");
      Check(index.byte.has_value() && index.time == *index.byte / cue::kBytesPerFrame,
            "a frame that is its byte's");
      if (index.file != start.file) continue;
      Check(index.number < 1 ? index.Byte() <= start.Byte() : index.Byte() >= start.Byte(),
            "INDEX 00 before INDEX 01, 02 on after it");
    }
    std::optional<std::uint64_t>& last = lastStart[start.file];
    Check(!last || start.Byte() >= *last, "tracks in their file's order");
    last = start.Byte();
  }
}

void CheckRefusal(const std::string& text, const cue::TocResult& result) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  Check(result.line >= 0 && static_cast<std::size_t>(result.line) <= lines, "a line of the text");
  Check(result.line > 0 || result.error == cue::TocError::kNoTracks, "line 0 only for no track");
  Check(!cue::Describe(result.error).empty(), "words for every reason");
}

void CheckDecoding(const std::string& bytes) {
  const cue::SheetText decoded = cue::DecodeSheetText(bytes);
  if (decoded.encoding == cue::SheetEncoding::kUtf8) {
    Check(decoded.text == bytes && cue::IsValidUtf8(bytes), "UTF-8 kept as it is");
  } else {
    Check(cue::IsValidUtf8(decoded.text), "UTF-8 made of the rest");
  }
  if (decoded.encoding == cue::SheetEncoding::kWindows1252) {
    Check(cue::Utf8ToWindows1252(decoded.text) == bytes, "Windows-1252 read both ways");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that AddressSanitizer sees any read beyond them.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const cue::TocResult result = cue::ParseTocFile(text);
  if (result.sheet) {
    CheckSheet(*result.sheet);
  } else {
    CheckRefusal(text, result);
  }
  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Check(Same(cue::ParseTocFile(crlf), result), "CRLF reads as LF");
  }
  CheckDecoding(text);
  return 0;
}

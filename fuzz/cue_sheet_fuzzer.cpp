// The cue sheet parser on arbitrary text: it must never read past it, and what it returns must
// hold together:
// - a sheet has tracks numbered 1..99 and rising, each with INDEX 01 and indexes numbered one
//   after another from 0 or 1, each pointing into a file the sheet names, and the indexes of a
//   file never go back in time;
// - a refusal names a line of the text (or 0, for no track at all);
// - the same text with LF line ends turned into CRLF, or behind a byte order mark, gives the
//   same answer;
// - the name of every track's file is short, safe, and "NN - ....dts" or "NN.dts".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cue_sheet.h"
#include "harness.h"

namespace {

bool Same(const cue::CueResult& a, const cue::CueResult& b) {
  if (a.sheet.has_value() != b.sheet.has_value()) return false;
  return a.sheet ? *a.sheet == *b.sheet : a.line == b.line && a.error == b.error;
}

void CheckName(const cue::Track& track) {
  const std::string name = cue::TrackFileName(track.number, track.title);
  Check(name.size() <= 255, "a name within 255 bytes");
  const std::string number = (track.number < 10 ? "0" : "") + std::to_string(track.number);
  Check(name.starts_with(number) && name.ends_with(".dts"), "NN first, .dts last");
  Check(name.size() == number.size() + 4 || name.substr(number.size(), 3) == " - ",
        "NN.dts or NN - TITLE.dts");
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    Check(byte >= 0x20 && byte != 0x7F &&
              std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos,
          "no byte that a file system refuses");
  }
  if (name.size() > number.size() + 4) {
    const std::string_view title(name.data() + number.size() + 3, name.size() - number.size() - 7);
    Check(!title.empty() && title.front() != '.' && title.front() != ' ' && title.back() != '.' &&
              title.back() != ' ',
          "no dot or space at either end of the title");
  }
}

void CheckRefusal(const std::string& text, const cue::CueResult& result) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if ((text[i] == '\n' || text[i] == '\r') && !crlf) ++lines;
  }
  Check(result.line >= 0 && static_cast<std::size_t>(result.line) <= lines, "a line of the text");
  Check(result.line > 0 || result.error == cue::CueError::kNoTracks, "line 0 only for no track");
  Check(!cue::Describe(result.error).empty(), "words for every reason");
}

void CheckSheet(const cue::CueSheet& sheet) {
  Check(!sheet.tracks.empty() && !sheet.files.empty(), "tracks in files");
  int lastTrack = 0;
  std::size_t lastFile = 0;
  std::uint32_t lastTime = 0;
  for (const cue::Track& track : sheet.tracks) {
    Check(track.number > lastTrack && track.number <= 99, "track numbers 1..99, rising");
    lastTrack = track.number;
    Check(!track.indexes.empty() && track.indexes.front().number <= 1, "from INDEX 00 or 01");
    Check(track.Start().number == 1 && track.file == track.Start().file, "starts at INDEX 01");
    for (std::size_t i = 0; i < track.indexes.size(); ++i) {
      const cue::Index& index = track.indexes[i];
      Check(i == 0 || index.number == track.indexes[i - 1].number + 1, "index numbers rising");
      Check(index.file < sheet.files.size() && index.file >= lastFile, "files in order");
      if (index.file != lastFile) lastTime = 0;
      Check(index.time >= lastTime, "no index earlier than the one before it in its file");
      lastFile = index.file;
      lastTime = index.time;
    }
    CheckName(track);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that AddressSanitizer sees any read beyond them.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const cue::CueResult result = cue::ParseCueSheet(text);
  if (result.sheet) {
    CheckSheet(*result.sheet);
  } else {
    CheckRefusal(text, result);
  }
  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Check(Same(cue::ParseCueSheet(crlf), result), "CRLF reads as LF");
  }
  if (!text.starts_with("\xEF\xBB\xBF")) {
    Check(Same(cue::ParseCueSheet("\xEF\xBB\xBF" + text), result), "a byte order mark is skipped");
  }
  return 0;
}

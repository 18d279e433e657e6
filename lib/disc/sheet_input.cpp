#include "sheet_input.h"

#include <algorithm>
#include <utility>

#include "problem_rules.h"
#include "sheet_text.h"

namespace {

// The lines of a sheet as the parser counts them (from 1; LF, CRLF or CR), each one's first
// word upper-cased.
std::vector<std::string> Commands(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> commands;
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t");
    line = first == std::string_view::npos ? std::string_view() : line.substr(first);
    commands.push_back(cue::UpperCase(line.substr(0, line.find_first_of(" \t"))));
    if (end == std::string_view::npos) return commands;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
}

// The file's name, and the same with each other extension a re-encoded image takes; then the
// same again read with / for each \ of a sheet written on Windows (CD1\a.wav).
std::vector<std::string> Candidates(const std::string& path) {
  std::vector<std::string> bases = {path};
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed != path) bases.push_back(slashed);
  std::vector<std::string> names;
  for (const std::string& name : bases) {
    names.push_back(name);
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = extension ? name.substr(0, dot) : name;
    for (const char* other : {".flac", ".wav", ".FLAC", ".WAV"}) {
      if (stem + other != name) names.push_back(stem + other);
    }
  }
  return names;
}

// A name from the root, or (written on Windows) from a drive: C:\Music\a.wav.
bool IsAbsolute(const std::string& name) {
  const bool drive = name.size() > 2 &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
                     name[1] == ':' && (name[2] == '\\' || name[2] == '/');
  return drive || name.starts_with('/') || name.starts_with('\\');
}

// Finds each image that holds a track. False with the reason when one is missing.
bool FindImages(SheetInput& input, const std::vector<std::string>& commands,
                const NameIsThere& isThere, std::string& error) {
  std::vector<int> fileLines;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == "FILE") fileLines.push_back(static_cast<int>(i + 1));
  }
  for (std::size_t f = 0; f < input.sheet.files.size(); ++f) {
    const bool holdsTrack = std::any_of(input.sheet.tracks.begin(), input.sheet.tracks.end(),
                                        [f](const cue::Track& t) { return t.file == f; });
    if (!holdsTrack) continue;
    SheetImage image;
    image.file = f;
    image.line = f < fileLines.size() ? fileLines[f] : 0;
    const std::string& name = input.sheet.files[f].name;
    const std::string path = IsAbsolute(name) ? name : input.folder + name;
    std::vector<std::string> candidates = Candidates(path);
    // A sheet read in a code page names its images in UTF-8 now; the image may still bear the
    // bytes the sheet held (as where the sheet and its image came from Windows together).
    if (const auto bytes = cue::Utf8ToWindows1252(name); bytes && *bytes != name) {
      const std::vector<std::string> more =
          Candidates(IsAbsolute(*bytes) ? *bytes : input.folder + *bytes);
      candidates.insert(candidates.end(), more.begin(), more.end());
    }
    for (const std::string& candidate : candidates) {
      if (isThere(candidate)) {
        image.path = candidate;
        break;
      }
    }
    if (image.path.empty()) {
      error = "line " + std::to_string(image.line);
      error += ": FILE \"" + name + "\" not found: no ";
      error += path + ", nor the same name with .flac or .wav; nothing read";
      return false;
    }
    input.images.push_back(std::move(image));
  }
  return true;
}

}  // namespace

bool ReadSheet(std::string_view text, const std::string& path, const NameIsThere& isThere,
               SheetInput& input, std::string& error) {
  input = {};
  input.path = path;
  const std::size_t slash = path.find_last_of("/\\");
  input.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const cue::CueResult parsed = cue::ParseCueSheet(text);
  const std::vector<std::string> commands = Commands(text);
  if (!parsed.sheet) {
    std::string reason(cue::Describe(parsed.error));
    // "before any TRACK" is said of the command that stands there.
    if (parsed.error == cue::CueError::kOutsideTrack && parsed.line > 0 &&
        static_cast<std::size_t>(parsed.line) <= commands.size()) {
      reason = commands[static_cast<std::size_t>(parsed.line) - 1] + " " + reason;
    }
    error = parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " + reason : reason;
    return false;
  }
  input.sheet = *parsed.sheet;
  return FindImages(input, commands, isThere, error);
}

FileReport RefusedSheet(const std::string& path, const std::string& error) {
  FileReport report;
  report.path = path;
  report.sheet = path;
  report.readError = error;
  FindProblems(report);
  return report;
}

ExamineAs ImageAs(const SheetInput& sheet, const SheetImage& image) {
  ExamineAs as;
  as.raw = sheet.sheet.files[image.file].type == "MOTOROLA" ? ExamineAs::Raw::kBigEndian
                                                            : ExamineAs::Raw::kLittleEndian;
  as.sheet = sheet.path;
  as.sheetLine = image.line;
  as.sheetName = sheet.sheet.files[image.file].name;
  return as;
}

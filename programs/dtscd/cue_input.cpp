#include "cue_input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "file.h"
#include "platform.h"
#include "scan_file.h"

namespace {

// A sheet is a few KiB; one of a disc of 99 tracks with every CD-TEXT field, some 30 KiB.
constexpr std::size_t kMaxSheetBytes = 1024 * 1024;

std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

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
    commands.push_back(Upper(line.substr(0, line.find_first_of(" \t"))));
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
bool FindImages(SheetInput& input, const std::vector<std::string>& commands, std::string& error) {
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
    for (const std::string& candidate : Candidates(path)) {
      if (platform::KindOfPath(candidate) != platform::PathKind::kMissing) {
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

void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string SheetText(std::string_view bytes) {
  const bool little = bytes.starts_with("\xFF\xFE");
  if (!little && !bytes.starts_with("\xFE\xFF")) return std::string(bytes);
  constexpr std::uint32_t kReplacement = 0xFFFD;
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
    return static_cast<std::uint32_t>(little ? a | b << 8 : a << 8 | b);
  };
  std::string text;
  std::size_t i = 2;
  for (; i + 1 < bytes.size(); i += 2) {
    const std::uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00), text);
      i += 2;
    } else {
      AppendUtf8(u >= 0xD800 && u < 0xE000 ? kReplacement : u, text);
    }
  }
  if (i < bytes.size()) AppendUtf8(kReplacement, text);
  return text;
}

bool HasCueSuffix(std::string_view path) {
  return path.size() > 4 && Upper(path.substr(path.size() - 4)) == ".CUE";
}

bool LooksLikeCueSheet(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  text.remove_prefix(first);
  const std::size_t end = text.find_first_of(" \t\r\n");
  if (end == std::string_view::npos) return false;  // a command with nothing after it
  constexpr std::array<std::string_view, 7> kFirst = {
      "REM", "FILE", "TITLE", "PERFORMER", "CATALOG", "CDTEXTFILE", "SONGWRITER"};
  const std::string command = Upper(text.substr(0, end));
  return std::find(kFirst.begin(), kFirst.end(), command) != kFirst.end();
}

SheetRead ReadSheet(const std::string& path, SheetInput& input, std::string& error) {
  File file(64 * 1024);
  if (!HasCueSuffix(path) || !file.Open(path, File::Mode::kRead)) return SheetRead::kNotASheet;
  std::string text(kMaxSheetBytes + 1, '\0');
  const std::size_t n = file.Read(text.data(), text.size());
  const bool failed = file.Failed();
  file.Close();
  text.resize(n);
  text = SheetText(text);
  if (failed || n > kMaxSheetBytes || !LooksLikeCueSheet(text)) return SheetRead::kNotASheet;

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
    return SheetRead::kRefused;
  }
  input.sheet = *parsed.sheet;
  return FindImages(input, commands, error) ? SheetRead::kSheet : SheetRead::kRefused;
}

FileReport RefusedSheet(const std::string& path, const std::string& error) {
  FileReport report;
  report.path = path;
  report.sheet = path;
  report.readError = error;
  FindProblems(report);
  return report;
}

bool ScanImage(const SheetInput& sheet, const SheetImage& image, InputFile& input,
               TrackSurvey& survey, bool convert, FileReport& report,
               const std::function<bool()>& stop) {
  const bool opened = OpenInput(image.path, input, report);
  report.sheet = sheet.path;
  report.sheetLine = image.line;
  report.sheetName = sheet.sheet.files[image.file].name;
  if (!opened) return false;
  if (input.kind() == InputFile::Kind::kStream) {
    // A BINARY image holds what a WAVE file's data holds; a MOTOROLA one, each value swapped.
    report.rawImage = true;
    report.wave = true;
    report.format = WaveFormat::Pcm(2, 44100, 16);
    input.SwapBytePairs(sheet.sheet.files[image.file].type == "MOTOROLA");
  }
  ScanInput(input, survey, convert, report, stop);
  input.SwapBytePairs(false);
  ApplyTracks(report, survey.Tracks(report.facts.scannedBytes));
  return report.readable;
}

bool CheckSheet(const std::string& path, InputFile& input,
                const std::function<void(const FileReport&)>& each) {
  SheetInput sheet;
  std::string error;
  switch (ReadSheet(path, sheet, error)) {
    case SheetRead::kNotASheet:
      return false;
    case SheetRead::kRefused:
      each(RefusedSheet(path, error));
      return true;
    case SheetRead::kSheet:
      break;
  }
  for (const SheetImage& image : sheet.images) {
    TrackSurvey survey(sheet.sheet, image.file);
    FileReport report;
    ScanImage(sheet, image, input, survey, /*convert=*/false, report);
    each(report);
  }
  return true;
}

#include "sheet_input.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "path_names.h"
#include "problem_rules.h"
#include "sheet_text.h"
#include "toc_file.h"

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

// The lines of the FILE commands, in order: the n-th names the sheet's n-th file.
std::vector<int> FileLines(const std::vector<std::string>& commands) {
  std::vector<int> lines;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == "FILE") lines.push_back(static_cast<int>(i + 1));
  }
  return lines;
}

// A name from the root, or (written on Windows) from a drive: C:\Music\a.wav.
bool IsAbsolute(const std::string& name) {
  const bool drive = name.size() > 2 &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
                     name[1] == ':' && (name[2] == '\\' || name[2] == '/');
  return drive || name.starts_with('/') || name.starts_with('\\');
}

struct Candidate {
  std::string path;
  SheetName found;
};

// Where the image named `name` may stand, in the order tried: the name in the sheet's folder
// (only the name read with / for each \ of a sheet written on Windows, CD1\a.wav: the folder is
// this system's path), and the bytes a sheet in a code page held for it (`bytes`, where they
// differ); then each of those with the other extensions a re-encoded image takes.
std::vector<Candidate> Candidates(const std::string& folder, const std::string& name,
                                  const std::optional<std::string>& bytes) {
  std::vector<Candidate> bases;
  const auto add = [&](const std::string& written, SheetName found) {
    const std::string place = IsAbsolute(written) ? "" : folder;
    std::string slashed = written;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    bases.push_back({place + written, found});
    if (slashed != written) bases.push_back({place + slashed, found});
  };
  add(name, SheetName::kAsWritten);
  if (bytes && *bytes != name) add(*bytes, SheetName::kCodePage);
  std::vector<Candidate> names = bases;
  for (const Candidate& base : bases) {
    const std::string& path = base.path;
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = extension ? path.substr(0, dot) : path;
    for (const char* other : {".flac", ".wav", ".FLAC", ".WAV"}) {
      if (stem + other != path) names.push_back({stem + other, SheetName::kStandIn});
    }
  }
  return names;
}

// Finds each image that holds a track; `fileLines` gives each file's line. False with the reason
// when one is missing.
bool FindImages(SheetInput& input, const std::vector<int>& fileLines, const NameIsThere& isThere,
                std::string& error) {
  // The hidden track before track 1 may have a file of its own, track 1's pregap.
  const std::optional<cue::Index> hidden = cue::HiddenTrackStart(input.sheet);
  for (std::size_t f = 0; f < input.sheet.files.size(); ++f) {
    const bool holdsTrack = std::any_of(input.sheet.tracks.begin(), input.sheet.tracks.end(),
                                        [f](const cue::Track& t) { return t.file == f; });
    if (!holdsTrack && !(hidden && hidden->file == f)) continue;
    SheetImage image;
    image.file = f;
    image.line = f < fileLines.size() ? fileLines[f] : 0;
    const std::string& name = input.sheet.files[f].name;
    const std::string at = image.line > 0 ? "line " + std::to_string(image.line) + ": " : "";
    if (name.empty()) {
      error = at + "FILE \"\" names no file: the image's name belongs between the quotes";
      return false;
    }
    // A sheet read in a code page names its images in UTF-8 now; the image may still bear the
    // bytes the sheet held (as where the sheet and its image came from Windows together).
    for (const Candidate& candidate :
         Candidates(input.folder, name, cue::Utf8ToWindows1252(name))) {
      if (isThere(candidate.path)) {
        image.path = candidate.path;
        image.found = candidate.found;
        break;
      }
    }
    if (image.path.empty()) {
      error = at;
      error += "FILE \"" + name + "\" not found: no ";
      error += (IsAbsolute(name) ? "" : input.folder) + name;
      error += ", nor the same name with .flac or .wav; nothing read";
      return false;
    }
    input.images.push_back(std::move(image));
  }
  return true;
}

// Whether the tracks whose INDEX 01 lies in `file` follow each other in it, each after the one
// before (two FILE lines whose tracks start at one place mean two readings of the image).
bool InOrder(const cue::CueSheet& sheet, std::size_t file) {
  std::optional<std::uint64_t> last;
  for (const cue::Track& t : sheet.tracks) {
    if (t.file != file) continue;
    if (last && t.Start().Byte() <= *last) return false;
    last = t.Start().Byte();
  }
  return true;
}

// Makes the FILE commands that name one image (in one byte order) one file of the sheet, read
// once, where their tracks follow each other in it: a sheet that names its image before every
// track would otherwise have it read once for each. Where they do not follow each other (each
// track from the image's start), each is read as the sheet says.
void JoinImages(SheetInput& input) {
  std::vector<SheetImage> kept;
  for (SheetImage& image : input.images) {
    const cue::File& file = input.sheet.files[image.file];
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const SheetImage& k) {
      return k.path == image.path &&
             (input.sheet.files[k.file].type == "MOTOROLA") == (file.type == "MOTOROLA");
    });
    if (same == kept.end()) {
      kept.push_back(std::move(image));
      continue;
    }
    cue::CueSheet joined = input.sheet;
    for (cue::Track& t : joined.tracks) {
      if (t.file == image.file) t.file = same->file;
      for (cue::Index& i : t.indexes) {
        if (i.file == image.file) i.file = same->file;
      }
    }
    if (InOrder(joined, same->file)) {
      input.sheet = std::move(joined);
    } else {
      kept.push_back(std::move(image));
    }
  }
  input.images = std::move(kept);
}

// The line of the byte at `at` of `text`, counted as the parsers count (LF, CRLF or CR).
int LineAt(std::string_view text, std::size_t at) {
  int line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// False, with the reason, where `text` holds a byte 0, which no sheet's text does (a file cut
// short and filled with zeros, say).
bool WithoutZeroByte(std::string_view text, std::string& error) {
  const std::size_t zero = text.find('\0');
  if (zero == std::string_view::npos) return true;
  error = "line " + std::to_string(LineAt(text, zero)) + ": a byte 0, which no sheet's text holds";
  return false;
}

bool ReadTocSheet(std::string_view bytes, const NameIsThere& isThere, SheetInput& input,
                  std::string& error) {
  if (!WithoutZeroByte(bytes, error)) return false;
  const cue::TocResult parsed = cue::ParseTocFile(bytes);
  if (!parsed.sheet) {
    const std::string reason(cue::Describe(parsed.error));
    error = parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " + reason : reason;
    return false;
  }
  input.sheet = *parsed.sheet;
  if (!FindImages(input, parsed.fileLines, isThere, error)) return false;
  JoinImages(input);
  return true;
}

// The sheet's path and folder, the rest of `input` empty.
void Begin(SheetInput& input, const std::string& path) {
  input = {};
  input.path = path;
  const std::size_t slash = LastSeparator(path);
  input.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

bool HasSheetSuffix(std::string_view path) {
  return cue::HasCueSuffix(path) || cue::HasTocSuffix(path);
}

bool StartsAsSheet(std::string_view head, std::string_view path) {
  // What stands before a byte 0 tells; a byte 0 after a sheet's start refuses the sheet.
  if (cue::HasTocSuffix(path)) return cue::LooksLikeTocFile(head.substr(0, head.find('\0')));
  const std::string text = cue::DecodeSheetText(head).text;
  const std::string_view decoded = text;
  return cue::LooksLikeCueSheet(decoded.substr(0, decoded.find('\0')));
}

bool ReadSheetBytes(std::string_view bytes, const std::string& path, const NameIsThere& isThere,
                    SheetInput& input, std::string& error) {
  Begin(input, path);
  if (bytes.size() > kMaxSheetBytes) {
    error = "it holds more than 1 MiB, which no sheet does";
    return false;
  }
  if (cue::HasTocSuffix(path)) return ReadTocSheet(bytes, isThere, input, error);
  const std::string text = cue::DecodeSheetText(bytes).text;
  return WithoutZeroByte(text, error) && ReadSheet(text, path, isThere, input, error);
}

bool ReadSheet(std::string_view text, const std::string& path, const NameIsThere& isThere,
               SheetInput& input, std::string& error) {
  Begin(input, path);
  const cue::CueResult parsed = cue::ParseCueSheet(text);
  if (!parsed.sheet) {
    error = RefusalOf(text, parsed);
    return false;
  }
  input.sheet = *parsed.sheet;
  if (!FindImages(input, FileLines(Commands(text)), isThere, error)) return false;
  JoinImages(input);
  return true;
}

std::string RefusalOf(std::string_view text, const cue::CueResult& parsed) {
  std::string reason(cue::Describe(parsed.error));
  // "before any TRACK" is said of the command that stands there.
  const std::vector<std::string> commands = Commands(text);
  if (parsed.error == cue::CueError::kOutsideTrack && parsed.line > 0 &&
      static_cast<std::size_t>(parsed.line) <= commands.size()) {
    reason = commands[static_cast<std::size_t>(parsed.line) - 1] + " " + reason;
  }
  return parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " + reason : reason;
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
  as.sheetNameFound = image.found;
  return as;
}

#include "cue_sheet.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace cue {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only: the bytes of a name in another code page must stay what they are.
std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The words of a line after its command. A word that starts with a quote runs to the last quote
// on the line: writers do not escape the quotes inside a title, and only one quoted word is
// ever needed. Nothing when a quote is never closed.
std::optional<std::vector<std::string_view>> Words(std::string_view rest) {
  std::vector<std::string_view> words;
  for (;;) {
    rest = TrimBlanks(rest);
    if (rest.empty()) return words;
    if (rest.front() == '"') {
      const std::size_t close = rest.rfind('"');
      if (close == 0) return std::nullopt;
      words.push_back(rest.substr(1, close - 1));
      rest.remove_prefix(close + 1);
      continue;
    }
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    words.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
}

// A number of at most `digits` decimal digits, and nothing else.
std::optional<std::uint32_t> Number(std::string_view word, std::size_t digits) {
  if (word.empty() || word.size() > digits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

// mm:ss:ff in frames. Minutes may pass 99: an image of a whole disc, or of several, is long.
std::optional<std::uint32_t> Time(std::string_view word) {
  const std::size_t first = word.find(':');
  const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto minutes = Number(word.substr(0, first), 4);
  const auto seconds = Number(word.substr(first + 1, second - first - 1), 2);
  const auto frames = Number(word.substr(second + 1), 2);
  if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= kFramesPerSecond) {
    return std::nullopt;
  }
  return (*minutes * 60 + *seconds) * kFramesPerSecond + *frames;
}

// The commands whose values are words: how many each takes, and whether only a track has it.
struct WordCommand {
  std::string_view name;
  std::size_t least;
  std::size_t most;
  bool inTrack;
};
constexpr WordCommand kWordCommands[] = {
    {"CATALOG", 1, 1, false}, {"TRACK", 2, 2, false}, {"INDEX", 2, 2, true}, {"PREGAP", 1, 1, true},
    {"POSTGAP", 1, 1, true},  {"FLAGS", 1, 8, true},  {"ISRC", 1, 1, true},
};

class Parser {
 public:
  // Nothing when the line is fine; otherwise why not.
  std::optional<CueError> Line(int number, std::string_view line);
  // After the last line: the sheet, or the line and reason it is refused.
  CueResult Finish();
  // The line of the last TRACK: where a track without INDEX 01 is named.
  int LastTrackLine() const { return lastTrackLine_; }

 private:
  std::optional<CueError> Text(std::string_view rest, std::string Track::*trackField,
                               std::string CueSheet::*sheetField);
  std::optional<CueError> FileLine(std::string_view rest);
  // A command of kWordCommands, its words counted.
  std::optional<CueError> WordLine(int number, std::string_view command,
                                   const std::vector<std::string_view>& words);
  std::optional<CueError> TrackLine(int number, const std::vector<std::string_view>& words);
  std::optional<CueError> IndexLine(const std::vector<std::string_view>& words);
  std::optional<CueError> GapLine(const std::vector<std::string_view>& words, bool pregap);
  // The track before the next one (or the end) must have started somewhere.
  bool LastTrackHasStart() const;

  CueSheet sheet_;
  int lastTrackLine_ = 0;
  std::optional<std::uint32_t> lastTimeInFile_;  // of the last INDEX in the current file
  bool inTrack_ = false;
};

std::optional<CueError> Parser::Line(int number, std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string command = Upper(line.substr(0, end));
  const std::string_view rest = line.substr(end);
  if (command == "REM" || command == "CDTEXTFILE") return std::nullopt;
  if (command == "TITLE") return Text(rest, &Track::title, &CueSheet::title);
  if (command == "PERFORMER") return Text(rest, &Track::performer, &CueSheet::performer);
  if (command == "SONGWRITER") return Text(rest, &Track::songwriter, &CueSheet::songwriter);
  if (command == "FILE") return FileLine(rest);

  const auto* known = std::find_if(std::begin(kWordCommands), std::end(kWordCommands),
                                   [&](const WordCommand& c) { return c.name == command; });
  if (known == std::end(kWordCommands)) return CueError::kUnknownCommand;
  const auto words = Words(rest);
  if (!words) return CueError::kUnterminatedQuote;
  if (known->inTrack && !inTrack_) return CueError::kOutsideTrack;
  if (words->size() < known->least) return CueError::kMissingArgument;
  if (words->size() > known->most) return CueError::kExtraArgument;
  return WordLine(number, command, *words);
}

std::optional<CueError> Parser::WordLine(int number, std::string_view command,
                                         const std::vector<std::string_view>& words) {
  if (command == "CATALOG") {
    sheet_.catalog = std::string(words.front());
    return std::nullopt;
  }
  if (command == "TRACK") return TrackLine(number, words);
  if (command == "INDEX") return IndexLine(words);
  if (command == "PREGAP" || command == "POSTGAP") return GapLine(words, command == "PREGAP");
  Track& track = sheet_.tracks.back();
  if (command == "FLAGS") {
    track.flags.clear();
    for (std::string_view flag : words) track.flags.push_back(Upper(flag));
  } else {
    track.isrc = std::string(words.front());  // ISRC
  }
  return std::nullopt;
}

std::optional<CueError> Parser::Text(std::string_view rest, std::string Track::*trackField,
                                     std::string CueSheet::*sheetField) {
  rest = TrimBlanks(rest);
  std::string_view value = rest;
  if (!rest.empty() && rest.front() == '"') {
    const auto words = Words(rest);
    if (!words) return CueError::kUnterminatedQuote;
    if (words->size() > 1) return CueError::kExtraArgument;
    value = words->front();
  }
  if (rest.empty()) return CueError::kMissingArgument;
  (inTrack_ ? sheet_.tracks.back().*trackField : sheet_.*sheetField) = std::string(value);
  return std::nullopt;
}

// FILE "name" TYPE, or FILE name TYPE, where an unquoted name runs to the type.
std::optional<CueError> Parser::FileLine(std::string_view rest) {
  rest = TrimBlanks(rest);
  File file;
  if (!rest.empty() && rest.front() == '"') {
    const auto words = Words(rest);
    if (!words) return CueError::kUnterminatedQuote;
    if (words->size() < 2) return CueError::kMissingArgument;
    if (words->size() > 2) return CueError::kExtraArgument;
    file = {std::string((*words)[0]), Upper((*words)[1])};
  } else {
    std::size_t typeStart = rest.size();
    while (typeStart > 0 && !IsBlank(rest[typeStart - 1])) --typeStart;
    const std::string_view name = TrimBlanks(rest.substr(0, typeStart));
    if (name.empty()) return CueError::kMissingArgument;
    file = {std::string(name), Upper(rest.substr(typeStart))};
  }
  sheet_.files.push_back(std::move(file));
  lastTimeInFile_.reset();
  return std::nullopt;
}

std::optional<CueError> Parser::TrackLine(int number, const std::vector<std::string_view>& words) {
  if (sheet_.files.empty()) return CueError::kTrackBeforeFile;
  const auto trackNumber = Number(words[0], 2);
  if (!trackNumber || *trackNumber == 0 ||
      (!sheet_.tracks.empty() && static_cast<int>(*trackNumber) <= sheet_.tracks.back().number)) {
    return CueError::kTrackNumber;
  }
  if (!LastTrackHasStart()) return CueError::kNoIndex01;
  Track track;
  track.number = static_cast<int>(*trackNumber);
  track.type = Upper(words[1]);
  track.file = sheet_.files.size() - 1;
  sheet_.tracks.push_back(std::move(track));
  lastTrackLine_ = number;
  inTrack_ = true;
  return std::nullopt;
}

std::optional<CueError> Parser::IndexLine(const std::vector<std::string_view>& words) {
  Track& track = sheet_.tracks.back();
  const auto indexNumber = Number(words[0], 2);
  const int expected = track.indexes.empty() ? -1 : track.indexes.back().number + 1;
  if (!indexNumber ||
      (expected < 0 ? *indexNumber > 1 : static_cast<int>(*indexNumber) != expected)) {
    return CueError::kIndexNumber;
  }
  const auto time = Time(words[1]);
  if (!time) return CueError::kTime;
  if (lastTimeInFile_ && *time < *lastTimeInFile_) return CueError::kIndexBeforeLast;
  lastTimeInFile_ = *time;
  const std::size_t file = sheet_.files.size() - 1;
  track.indexes.emplace_back(static_cast<int>(*indexNumber), file, *time);
  if (*indexNumber == 1) track.file = file;
  return std::nullopt;
}

std::optional<CueError> Parser::GapLine(const std::vector<std::string_view>& words, bool pregap) {
  Track& track = sheet_.tracks.back();
  const auto time = Time(words[0]);
  if (!time) return CueError::kTime;
  if (pregap) {
    if (!track.indexes.empty()) return CueError::kPregapAfterIndex;
    track.pregap = *time;
  } else {
    track.postgap = *time;
  }
  return std::nullopt;
}

bool Parser::LastTrackHasStart() const {
  if (sheet_.tracks.empty()) return true;
  const std::vector<Index>& indexes = sheet_.tracks.back().indexes;
  return std::any_of(indexes.begin(), indexes.end(), [](const Index& i) { return i.number == 1; });
}

CueResult Parser::Finish() {
  if (sheet_.tracks.empty()) return {std::nullopt, 0, CueError::kNoTracks};
  if (!LastTrackHasStart()) return {std::nullopt, lastTrackLine_, CueError::kNoIndex01};
  return {std::move(sheet_), 0, CueError::kNoTracks};
}

}  // namespace

const Index& Track::Start() const {
  return *std::find_if(indexes.begin(), indexes.end(),
                       [](const Index& i) { return i.number == 1; });
}

std::optional<Index> HiddenTrackStart(const CueSheet& sheet) {
  if (sheet.tracks.empty()) return std::nullopt;
  const Track& first = sheet.tracks.front();
  const auto pause = std::find_if(first.indexes.begin(), first.indexes.end(),
                                  [](const Index& i) { return i.number == 0; });
  if (pause == first.indexes.end()) return std::nullopt;
  const Index& start = first.Start();
  if (pause->file == start.file && pause->Byte() >= start.Byte()) return std::nullopt;
  return *pause;
}

std::string_view Describe(CueError error) {
  switch (error) {
    case CueError::kUnknownCommand:
      return "not a cue sheet command";
    case CueError::kMissingArgument:
      return "a value is missing";
    case CueError::kExtraArgument:
      return "more values than the command takes";
    case CueError::kUnterminatedQuote:
      return "a quote is not closed";
    case CueError::kTrackBeforeFile:
      return "TRACK before any FILE";
    case CueError::kOutsideTrack:
      return "before any TRACK";
    case CueError::kTrackNumber:
      return "track number not 1..99 or not above the one before";
    case CueError::kIndexNumber:
      return "index number out of order";
    case CueError::kTime:
      return "time not mm:ss:ff (ss below 60, ff below 75)";
    case CueError::kIndexBeforeLast:
      return "index earlier than the one before it";
    case CueError::kPregapAfterIndex:
      return "PREGAP after an INDEX";
    case CueError::kNoIndex01:
      return "track without INDEX 01";
    case CueError::kNoTracks:
      return "no TRACK in the sheet";
  }
  return "invalid cue sheet";
}

CueResult ParseCueSheet(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Parser parser;
  int number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (auto error = parser.Line(number, line)) {
      // A missing INDEX 01 shows at the next TRACK, but is the fault of the track before it.
      return {std::nullopt, *error == CueError::kNoIndex01 ? parser.LastTrackLine() : number,
              *error};
    }
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
    ++number;
  }
  return parser.Finish();
}

std::string TrackFileName(int number, std::string_view title) {
  std::string name = std::to_string(number);
  if (name.size() < 2) name.insert(name.begin(), '0');
  std::string safe;
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unsafe = byte < 0x20 || byte == 0x7F ||
                        std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    safe += unsafe ? '_' : c;
  }
  const std::size_t first = safe.find_first_not_of(". ");
  safe =
      first == std::string::npos ? "" : safe.substr(first, safe.find_last_not_of(". ") + 1 - first);
  // 255 bytes a name: "NN - " and ".dts" leave the rest to the title.
  const std::size_t room = 255 - name.size() - 3 - 4;
  if (safe.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
    safe.erase(safe.find_last_not_of(". ") + 1);
  }
  if (!safe.empty()) name.append(" - ").append(safe);
  return name.append(".dts");
}

}  // namespace cue

// A .toc file is read in two steps: the statements into a list of pieces for each track (file
// ranges and silence, in the order cdrdao would write them to a disc), then the positions that
// START and INDEX give within those pieces into the bytes of each file, which is what a
// CueSheet holds. cdrdao's own grammar fixes the order of a track's statements; this reader
// takes them in any order, since each one's meaning does not depend on it (START without a
// time aside: the data given so far). It stays one file past 400 lines: the lexer and the
// parser are one grammar's, each statement's function a rule of it over the parser's state.
#include "toc_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sheet_text.h"

namespace cue {

namespace {

// A disc holds at most about 100 minutes, some 1.4 GB; any count past this is no disc's.
constexpr std::uint64_t kLargest = std::uint64_t{1} << 40;
constexpr std::uint64_t kSampleBytes = 4;
constexpr std::uint64_t kSubChannelBytes = 96;

struct Token {
  enum class Kind { kWord, kString, kNumber, kTime, kMark, kEnd };
  Kind kind = Kind::kEnd;
  int line = 0;
  std::string text;         // a word, a string's bytes (unescaped), a mark ({ } : , #)
  std::uint64_t value = 0;  // a number, or a time in frames
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  // The next token; nothing, with `error` and the line in `line`, where the text is no .toc.
  std::optional<Token> Next(TocError& error);
  int Line() const { return line_; }

 private:
  void SkipBlanksAndComments();
  std::optional<Token> StringToken(Token& token, TocError& error);
  // A number, or mm:ss:ff.
  std::optional<Token> CountToken(Token& token, TocError& error);
  std::optional<std::uint64_t> Digits(TocError& error);
  bool FollowsColonAndDigit() const {
    return at_ + 1 < text_.size() && text_[at_] == ':' && IsDigit(text_[at_ + 1]);
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

void Lexer::SkipBlanksAndComments() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == '\n') {
      ++line_, ++at_;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++at_;
    } else if (text_.substr(at_).starts_with("//")) {
      while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    } else {
      return;
    }
  }
}

std::optional<std::uint64_t> Lexer::Digits(TocError& error) {
  std::uint64_t value = 0;
  bool large = false;
  while (at_ < text_.size() && IsDigit(text_[at_])) {
    value = value * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    large = large || value > kLargest;
    if (large) value = kLargest;
  }
  if (large) {
    error = TocError::kNumber;
    return std::nullopt;
  }
  return value;
}

std::optional<Token> Lexer::Next(TocError& error) {
  SkipBlanksAndComments();
  Token token;
  token.line = line_;
  if (at_ == text_.size()) return token;
  const char c = text_[at_];
  if (c == '"') return StringToken(token, error);
  if (IsDigit(c)) return CountToken(token, error);
  if (IsWordByte(c)) {
    token.kind = Token::Kind::kWord;
    while (at_ < text_.size() && IsWordByte(text_[at_])) token.text += text_[at_++];
    return token;
  }
  token.kind = Token::Kind::kMark;
  token.text = std::string(1, c);
  ++at_;
  return token;
}

std::optional<Token> Lexer::StringToken(Token& token, TocError& error) {
  token.kind = Token::Kind::kString;
  for (++at_;; ++at_) {
    if (at_ == text_.size() || text_[at_] == '\n') {
      error = TocError::kUnterminatedString;
      return std::nullopt;
    }
    const std::string_view rest = text_.substr(at_);
    if (rest.front() == '"') break;
    if (rest.starts_with("\\\"")) {
      token.text += '"';
      ++at_;
    } else if (rest.size() > 3 && rest[0] == '\\' && IsDigit(rest[1]) && IsDigit(rest[2]) &&
               IsDigit(rest[3])) {
      const int octal = (rest[1] - '0') * 64 + (rest[2] - '0') * 8 + (rest[3] - '0');
      token.text += static_cast<char>(octal & 0xFF);
      at_ += 3;
    } else {
      token.text += rest.front();
    }
  }
  ++at_;
  return token;
}

std::optional<Token> Lexer::CountToken(Token& token, TocError& error) {
  const auto first = Digits(error);
  if (!first) return std::nullopt;
  token.kind = Token::Kind::kNumber;
  token.value = *first;
  // mm:ss:ff, written without blanks as cdrdao writes it.
  if (!FollowsColonAndDigit()) return token;
  ++at_;
  const auto seconds = Digits(error);
  if (!seconds) return std::nullopt;
  if (!FollowsColonAndDigit()) {
    error = TocError::kTime;
    return std::nullopt;
  }
  ++at_;
  const auto frames = Digits(error);
  if (!frames) return std::nullopt;
  if (*seconds >= 60 || *frames >= kFramesPerSecond || *first > 10000) {
    error = TocError::kTime;
    return std::nullopt;
  }
  token.kind = Token::Kind::kTime;
  token.value = (*first * 60 + *seconds) * kFramesPerSecond + *frames;
  return token;
}

struct Mode {
  std::string_view word;
  std::string_view cueType;
  std::uint64_t blockBytes;
};
constexpr std::array<Mode, 9> kModes = {{
    {"AUDIO", "AUDIO", 2352},
    {"MODE0", "MODE0", 2336},
    {"MODE1", "MODE1/2048", 2048},
    {"MODE1_RAW", "MODE1/2352", 2352},
    {"MODE2", "MODE2/2336", 2336},
    {"MODE2_FORM1", "MODE2/2048", 2048},
    {"MODE2_FORM2", "MODE2/2324", 2324},
    {"MODE2_FORM_MIX", "MODE2/2336", 2336},
    {"MODE2_RAW", "MODE2/2352", 2352},
}};

const Mode* FindMode(std::string_view word) {
  const auto* mode =
      std::find_if(kModes.begin(), kModes.end(), [&](const Mode& m) { return m.word == word; });
  return mode == kModes.end() ? nullptr : mode;
}

// The texts of one CD_TEXT block (one language) that a sheet keeps.
struct CdText {
  int language = 0;
  std::string title;
  std::string performer;
  std::string songwriter;

  // Where an item of the block goes; null for those a sheet has no place for.
  std::string* Field(std::string_view item) {
    if (item == "TITLE") return &title;
    if (item == "PERFORMER") return &performer;
    if (item == "SONGWRITER") return &songwriter;
    return nullptr;
  }
};

// A stretch of a track's data: bytes of a file, or silence that no file holds.
struct Piece {
  std::optional<std::size_t> file;    // into the sheet's files; none: silence
  std::uint64_t start = 0;            // the byte of the file's samples it starts at
  std::optional<std::uint64_t> size;  // none: to the file's end
};

struct TrackBuild {
  Track track;
  int line = 0;
  std::uint64_t blockBytes = kBytesPerFrame;
  std::vector<Piece> pieces;
  std::uint64_t length = 0;  // of the pieces so far; meaningless after an open-ended one
  bool open = false;         // a piece runs to its file's end
  std::optional<std::uint64_t> start;
  int startLine = 0;
  std::vector<std::pair<std::uint64_t, int>> indexes;  // INDEX offsets from the start, lines
  std::vector<CdText> texts;
};

void Append(TrackBuild& build, Piece piece) {
  if (piece.size) {
    build.length += *piece.size;
  } else {
    build.open = true;
  }
  build.pieces.push_back(piece);
}

// Where `offset` bytes into the track's data lie: its piece and the byte in that piece's file,
// moved past any silence to the next byte a file holds. Nothing past the data.
std::optional<std::pair<std::size_t, std::uint64_t>> Locate(const TrackBuild& build,
                                                            std::uint64_t offset) {
  std::uint64_t at = 0;
  for (std::size_t p = 0; p < build.pieces.size(); ++p) {
    const Piece& piece = build.pieces[p];
    const bool within = !piece.size || offset < at + *piece.size;
    if (within && piece.file) return std::pair{p, piece.start + (offset - at)};
    if (!piece.size) return std::nullopt;
    at += *piece.size;
    offset = std::max(offset, at);  // in silence: on to what follows it
  }
  return std::nullopt;
}

struct Failure {
  int line;
  TocError error;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}
  TocResult Parse();

 private:
  // The token ahead, read once.
  const Token& Peek();
  Token Take();
  bool Fail(TocError error, int line);
  bool Fail(TocError error) { return Fail(error, Peek().line); }
  bool PeekWord(std::string_view word) {
    return Peek().kind == Token::Kind::kWord && Peek().text == word;
  }
  bool PeekMark(char mark) {
    return Peek().kind == Token::Kind::kMark && Peek().text.size() == 1 && Peek().text[0] == mark;
  }
  bool PeekCount() {
    return Peek().kind == Token::Kind::kNumber || Peek().kind == Token::Kind::kTime;
  }
  bool ExpectMark(char mark);
  std::optional<std::string> String();
  std::optional<std::uint64_t> Frames();
  // A count in bytes: a time is frames of `blockBytes`, a number `unitBytes` each (samples of 4
  // bytes, or bytes).
  std::optional<std::uint64_t> Count(std::uint64_t blockBytes, std::uint64_t unitBytes);
  // { ... } passed over whole.
  bool SkipBraced();
  bool LanguageBlock(std::vector<CdText>& texts);
  bool CdTextBlocks(std::vector<CdText>& texts);
  bool Header();
  bool FlagStatement(const std::string& word, Track& track);
  bool SilenceStatement(const std::string& word, TrackBuild& build);
  bool StartStatement(const std::string& word, int line, TrackBuild& build);
  bool TrackStatement(TrackBuild& build);
  bool AudioFile(TrackBuild& build);
  bool DataFile(TrackBuild& build);
  std::size_t FileFor(const std::string& name, std::string type, bool audio);
  // TRACK mode [RW|RW_RAW]: a new track, numbered on from the last.
  std::optional<TrackBuild> BeginTrack();
  bool Finish(TrackBuild& build);
  // Each CD_TEXT block's texts, of the one language a sheet keeps, into the sheet and tracks.
  void TakeTexts();

  Lexer lexer_;
  std::optional<Token> ahead_;
  std::optional<Failure> failure_;
  int lastLine_ = 1;  // of the last token taken: a missing value is said of its statement's line
  CueSheet sheet_;
  std::vector<bool> typedByAudio_;  // for each file: its type comes from an audio statement
  std::vector<int> fileLines_;      // for each file: the line of the first statement naming it
  std::vector<CdText> discTexts_;
  std::vector<std::vector<CdText>> trackTexts_;
  std::vector<std::optional<std::uint64_t>> lastStartInFile_;
};

const Token& Parser::Peek() {
  if (!ahead_) {
    TocError error = TocError::kNoTracks;
    ahead_ = lexer_.Next(error);
    if (!ahead_) {
      // The failure is kept; what is ahead reads as the end, so that parsing stops there.
      if (!failure_) failure_ = Failure{lexer_.Line(), error};
      ahead_ = Token{};
      ahead_->line = lexer_.Line();
    }
  }
  return *ahead_;
}

Token Parser::Take() {
  Peek();
  Token token = std::move(*ahead_);
  ahead_.reset();
  lastLine_ = token.line;
  return token;
}

bool Parser::Fail(TocError error, int line) {
  if (!failure_) failure_ = Failure{line, error};
  return false;
}

bool Parser::ExpectMark(char mark) {
  if (!PeekMark(mark)) {
    return Fail(Peek().kind == Token::Kind::kEnd || mark == '}' ? TocError::kBrace
                                                                : TocError::kMissingValue);
  }
  Take();
  return true;
}

std::optional<std::string> Parser::String() {
  if (Peek().kind != Token::Kind::kString) {
    Fail(TocError::kMissingValue, lastLine_);
    return std::nullopt;
  }
  return Take().text;
}

std::optional<std::uint64_t> Parser::Frames() {
  if (Peek().kind != Token::Kind::kTime) {
    if (Peek().kind == Token::Kind::kNumber) {
      Fail(TocError::kTime);
    } else {
      Fail(TocError::kMissingValue, lastLine_);
    }
    return std::nullopt;
  }
  return Take().value;
}

std::optional<std::uint64_t> Parser::Count(std::uint64_t blockBytes, std::uint64_t unitBytes) {
  if (!PeekCount()) {
    Fail(TocError::kMissingValue, lastLine_);
    return std::nullopt;
  }
  const Token token = Take();
  return token.value * (token.kind == Token::Kind::kTime ? blockBytes : unitBytes);
}

bool Parser::SkipBraced() {
  if (!ExpectMark('{')) return false;
  while (!PeekMark('}')) {
    if (Peek().kind == Token::Kind::kEnd) return Fail(TocError::kBrace);
    Take();
  }
  Take();
  return true;
}

// LANGUAGE n { TITLE "..." GENRE { 1, 2 } ... }
bool Parser::LanguageBlock(std::vector<CdText>& texts) {
  Take();  // LANGUAGE
  if (Peek().kind != Token::Kind::kNumber) return Fail(TocError::kMissingValue, lastLine_);
  CdText text;
  text.language = static_cast<int>(std::min<std::uint64_t>(Take().value, 255));
  if (!ExpectMark('{')) return false;
  while (!PeekMark('}')) {
    if (Peek().kind != Token::Kind::kWord) {
      return Fail(Peek().kind == Token::Kind::kEnd ? TocError::kBrace : TocError::kUnknownWord);
    }
    const std::string item = Take().text;
    if (PeekMark('{')) {  // binary data: a genre's code, a size table
      if (!SkipBraced()) return false;
      continue;
    }
    const auto value = String();
    if (!value) return false;
    std::string* field = text.Field(item);
    if (field != nullptr) *field = DecodeSheetText(*value).text;
  }
  Take();
  texts.push_back(std::move(text));
  return true;
}

// CD_TEXT { LANGUAGE_MAP { 0 : EN ... } LANGUAGE 0 { ... } ... }
bool Parser::CdTextBlocks(std::vector<CdText>& texts) {
  Take();  // CD_TEXT
  if (!ExpectMark('{')) return false;
  while (!PeekMark('}')) {
    if (PeekWord("LANGUAGE_MAP")) {
      Take();
      // Which language each block is matters not: language 0 is taken, or the lowest given.
      if (!SkipBraced()) return false;
    } else if (PeekWord("LANGUAGE")) {
      if (!LanguageBlock(texts)) return false;
    } else {
      return Fail(Peek().kind == Token::Kind::kEnd ? TocError::kBrace : TocError::kUnknownWord);
    }
  }
  Take();
  return true;
}

bool Parser::Header() {
  for (;;) {
    if (PeekWord("CATALOG")) {
      Take();
      const auto catalog = String();
      if (!catalog) return false;
      sheet_.catalog = *catalog;
    } else if (PeekWord("CD_DA") || PeekWord("CD_ROM") || PeekWord("CD_ROM_XA") ||
               PeekWord("CD_I")) {
      Take();
    } else if (PeekWord("CD_TEXT")) {
      if (!CdTextBlocks(discTexts_)) return false;
    } else {
      return true;
    }
  }
}

std::size_t Parser::FileFor(const std::string& name, std::string type, bool audio) {
  for (std::size_t f = 0; f < sheet_.files.size(); ++f) {
    if (sheet_.files[f].name != name) continue;
    if (!audio) return f;  // a data track's sectors read the same in any byte order
    if (typedByAudio_[f] && sheet_.files[f].type == type) return f;
    if (!typedByAudio_[f]) {
      sheet_.files[f].type = std::move(type);
      typedByAudio_[f] = true;
      return f;
    }
  }
  sheet_.files.push_back({name, std::move(type)});
  fileLines_.push_back(lastLine_);
  typedByAudio_.push_back(audio);
  lastStartInFile_.emplace_back();
  return sheet_.files.size() - 1;
}

bool IsWaveName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char& c : suffix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return suffix == ".wav";
}

// FILE "name" [SWAP] [#offset] start [length]: samples, or mm:ss:ff; a length of 0 or none runs
// to the end of the file.
bool Parser::AudioFile(TrackBuild& build) {
  Take();
  const auto name = String();
  if (!name) return false;
  bool swap = false;
  if (PeekWord("SWAP")) {
    Take();
    swap = true;
  }
  std::uint64_t offset = 0;
  if (PeekMark('#')) {
    Take();
    if (Peek().kind != Token::Kind::kNumber) return Fail(TocError::kMissingValue, lastLine_);
    offset = Take().value;
  }
  const auto start = Count(kBytesPerFrame, kSampleBytes);
  if (!start) return false;
  std::optional<std::uint64_t> size;
  if (PeekCount()) {
    size = Count(kBytesPerFrame, kSampleBytes);
    if (*size == 0) size.reset();
  }
  const std::string type = IsWaveName(*name) ? "WAVE" : swap ? "BINARY" : "MOTOROLA";
  Append(build, {FileFor(*name, type, true), offset + *start, size});
  return true;
}

// DATAFILE "name" [#offset] [length]: bytes, or sectors of the track's mode; none runs to the end.
bool Parser::DataFile(TrackBuild& build) {
  Take();
  const auto name = String();
  if (!name) return false;
  std::uint64_t offset = 0;
  if (PeekMark('#')) {
    Take();
    if (Peek().kind != Token::Kind::kNumber) return Fail(TocError::kMissingValue, lastLine_);
    offset = Take().value;
  }
  std::optional<std::uint64_t> size;
  if (PeekCount()) size = Count(build.blockBytes, 1);
  Append(build, {FileFor(*name, "BINARY", false), offset, size});
  return true;
}

// The flags a cue sheet's FLAGS line holds: true when `word` was one.
bool Parser::FlagStatement(const std::string& word, Track& track) {
  const auto flag = [&](std::string_view name, bool on) {
    std::erase(track.flags, std::string(name));
    if (on) track.flags.emplace_back(name);
    return true;
  };
  if (word == "NO" && (PeekWord("COPY") || PeekWord("PRE_EMPHASIS"))) {
    return flag(Take().text == "COPY" ? "DCP" : "PRE", false);
  }
  if (word == "COPY") return flag("DCP", true);
  if (word == "PRE_EMPHASIS") return flag("PRE", true);
  if (word == "FOUR_CHANNEL_AUDIO") return flag("4CH", true);
  if (word == "TWO_CHANNEL_AUDIO") return flag("4CH", false);
  return false;
}

// SILENCE samples, ZERO [mode] [RW|RW_RAW] length, FIFO "name" length: data that no file we
// read holds.
bool Parser::SilenceStatement(const std::string& word, TrackBuild& build) {
  std::uint64_t blockBytes = build.blockBytes;
  std::uint64_t unitBytes = 1;
  if (word == "SILENCE") {
    blockBytes = kBytesPerFrame;
    unitBytes = kSampleBytes;
  } else if (word == "FIFO") {
    if (!String()) return false;
  } else {
    const Mode* mode = Peek().kind == Token::Kind::kWord ? FindMode(Peek().text) : nullptr;
    if (mode != nullptr) {
      Take();
      blockBytes = mode->blockBytes;
    }
    if (PeekWord("RW") || PeekWord("RW_RAW")) {
      Take();
      blockBytes += kSubChannelBytes;
    }
  }
  const auto size = Count(blockBytes, unitBytes);
  if (!size) return false;
  Append(build, {std::nullopt, 0, *size});
  return true;
}

// PREGAP mm:ss:ff (silence, then the start), START [mm:ss:ff] (without a time: here).
bool Parser::StartStatement(const std::string& word, int line, TrackBuild& build) {
  if (build.start) return Fail(TocError::kStartTwice, line);
  build.startLine = line;
  if (word == "PREGAP") {
    const auto frames = Frames();
    if (!frames) return false;
    Append(build, {std::nullopt, 0, *frames * build.blockBytes});
  } else if (Peek().kind == Token::Kind::kNumber) {
    return Fail(TocError::kTime);
  } else if (Peek().kind == Token::Kind::kTime) {
    build.start = Take().value * build.blockBytes;
    return true;
  }
  build.start = build.length;
  return true;
}

bool Parser::TrackStatement(TrackBuild& build) {
  if (Peek().kind != Token::Kind::kWord) {
    return Fail(PeekMark('{') || PeekMark('}') ? TocError::kBrace : TocError::kUnknownWord);
  }
  const std::string word = Peek().text;
  const int line = Peek().line;
  if (word == "CD_TEXT") return CdTextBlocks(build.texts);
  if (word == "FILE" || word == "AUDIOFILE") return AudioFile(build);
  if (word == "DATAFILE") return DataFile(build);
  Take();
  if (FlagStatement(word, build.track)) return true;
  if (word == "ISRC") {
    const auto isrc = String();
    if (isrc) build.track.isrc = *isrc;
    return isrc.has_value();
  }
  if (word == "SILENCE" || word == "ZERO" || word == "FIFO") return SilenceStatement(word, build);
  if (word == "PREGAP" || word == "START") return StartStatement(word, line, build);
  if (word == "END") {  // where a post-gap starts: nothing a reader of the tracks needs
    if (Peek().kind == Token::Kind::kTime) Take();
    return true;
  }
  if (word == "INDEX") {
    const auto frames = Frames();
    if (!frames) return false;
    build.indexes.emplace_back(*frames * build.blockBytes, line);
    return true;
  }
  return Fail(TocError::kUnknownWord, line);
}

bool Parser::Finish(TrackBuild& build) {
  Track& track = build.track;
  const auto held = std::find_if(build.pieces.begin(), build.pieces.end(),
                                 [](const Piece& p) { return p.file.has_value(); });
  if (held == build.pieces.end()) return Fail(TocError::kNoFileData, build.line);
  const std::uint64_t start = build.start.value_or(0);
  const auto first = Locate(build, start);
  if (!first || (!build.open && start >= build.length)) {
    // Without a START, the track itself is at fault.
    return Fail(TocError::kPastTrackEnd, build.startLine != 0 ? build.startLine : build.line);
  }
  // The silence before START is the track's pregap (as toc2cue has it: silence after START is
  // a pause that a cue sheet cannot place); the first file bytes before it, its INDEX 00.
  std::uint64_t at = 0;
  std::uint64_t silence = 0;
  for (std::size_t p = 0; p < first->first; ++p) {
    if (!build.pieces[p].file)
      silence += std::min(*build.pieces[p].size, start - std::min(start, at));
    at += *build.pieces[p].size;
  }
  track.pregap = static_cast<std::uint32_t>(silence / build.blockBytes);
  const auto index = [&](int number, std::size_t piece, std::uint64_t byte) {
    const std::size_t file = *build.pieces[piece].file;
    track.indexes.emplace_back(number, file, static_cast<std::uint32_t>(byte / kBytesPerFrame),
                               byte);
  };
  const std::size_t heldPiece = static_cast<std::size_t>(held - build.pieces.begin());
  if (heldPiece < first->first ||
      (heldPiece == first->first && first->second > build.pieces[heldPiece].start)) {
    index(0, heldPiece, build.pieces[heldPiece].start);
  }
  index(1, first->first, first->second);
  track.file = *build.pieces[first->first].file;
  std::sort(build.indexes.begin(), build.indexes.end());
  int number = 2;
  for (const auto& [offset, line] : build.indexes) {
    const auto place = Locate(build, start + offset);
    if (!place || offset == 0 || (!build.open && start + offset >= build.length)) {
      return Fail(TocError::kPastTrackEnd, line);
    }
    index(number++, place->first, place->second);
  }
  std::optional<std::uint64_t>& last = lastStartInFile_[track.file];
  if (last && first->second < *last) return Fail(TocError::kOutOfOrder, build.line);
  last = first->second;
  trackTexts_.push_back(std::move(build.texts));
  sheet_.tracks.push_back(std::move(track));
  return true;
}

std::optional<TrackBuild> Parser::BeginTrack() {
  const Token trackWord = Take();
  if (sheet_.tracks.size() == 99) {
    Fail(TocError::kTooManyTracks, trackWord.line);
    return std::nullopt;
  }
  const Mode* mode = Peek().kind == Token::Kind::kWord ? FindMode(Peek().text) : nullptr;
  if (mode == nullptr || mode->word == "MODE0") {
    if (Peek().kind == Token::Kind::kWord) {
      Fail(TocError::kUnknownWord);
    } else {
      Fail(TocError::kMissingValue, lastLine_);
    }
    return std::nullopt;
  }
  Take();
  TrackBuild build;
  build.line = trackWord.line;
  build.track.number = static_cast<int>(sheet_.tracks.size()) + 1;
  build.track.type = std::string(mode->cueType);
  build.blockBytes = mode->blockBytes;
  if (PeekWord("RW") || PeekWord("RW_RAW")) {
    Take();
    build.blockBytes += kSubChannelBytes;
  }
  return build;
}

void Parser::TakeTexts() {
  // Language 0 is the one every CD-TEXT disc has; else the lowest one given.
  int language = 256;
  for (const CdText& t : discTexts_) language = std::min(language, t.language);
  for (const auto& texts : trackTexts_) {
    for (const CdText& t : texts) language = std::min(language, t.language);
  }
  const auto take = [&](const std::vector<CdText>& texts, auto& into) {
    const auto text = std::find_if(texts.begin(), texts.end(),
                                   [&](const CdText& t) { return t.language == language; });
    if (text == texts.end()) return;
    into.title = text->title;
    into.performer = text->performer;
    into.songwriter = text->songwriter;
  };
  take(discTexts_, sheet_);
  for (std::size_t t = 0; t < sheet_.tracks.size(); ++t) take(trackTexts_[t], sheet_.tracks[t]);
}

TocResult Parser::Parse() {
  bool ok = Header();
  while (ok && PeekWord("TRACK")) {
    std::optional<TrackBuild> build = BeginTrack();
    ok = build.has_value();
    while (ok && Peek().kind != Token::Kind::kEnd && !PeekWord("TRACK")) {
      ok = TrackStatement(*build);
    }
    ok = ok && !failure_ && Finish(*build);
  }
  if (ok && !failure_ && Peek().kind != Token::Kind::kEnd) {
    Fail(PeekMark('}') ? TocError::kBrace : TocError::kUnknownWord);
  }
  if (failure_) return {std::nullopt, failure_->line, failure_->error, {}};
  if (sheet_.tracks.empty()) return {std::nullopt, 0, TocError::kNoTracks, {}};
  TakeTexts();
  return {std::move(sheet_), 0, TocError::kNoTracks, std::move(fileLines_)};
}

}  // namespace

bool HasTocSuffix(std::string_view path) {
  return path.size() > 4 && UpperCase(path.substr(path.size() - 4)) == ".TOC";
}

bool LooksLikeTocFile(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  Lexer lexer(text);
  TocError error = TocError::kNoTracks;
  const auto token = lexer.Next(error);
  if (!token || token->kind != Token::Kind::kWord) return false;
  constexpr std::array<std::string_view, 7> kFirst = {"CD_DA",   "CD_ROM",  "CD_ROM_XA", "CD_I",
                                                      "CATALOG", "CD_TEXT", "TRACK"};
  return std::find(kFirst.begin(), kFirst.end(), token->text) != kFirst.end();
}

std::string_view Describe(TocError error) {
  switch (error) {
    case TocError::kUnknownWord:
      return "not a word of a .toc file here";
    case TocError::kMissingValue:
      return "a value is missing";
    case TocError::kUnterminatedString:
      return "a quote is not closed";
    case TocError::kNumber:
      return "number too large for a disc";
    case TocError::kTime:
      return "time not mm:ss:ff (ss below 60, ff below 75)";
    case TocError::kBrace:
      return "a { without its } or a } without its {";
    case TocError::kTooManyTracks:
      return "more than 99 tracks";
    case TocError::kStartTwice:
      return "a second START or PREGAP in one track";
    case TocError::kPastTrackEnd:
      return "START or INDEX outside what the track's files hold";
    case TocError::kNoFileData:
      return "a track that no file holds";
    case TocError::kOutOfOrder:
      return "a track earlier in its file than the one before it";
    case TocError::kNoTracks:
      return "no TRACK in the file";
  }
  return "invalid .toc file";
}

TocResult ParseTocFile(std::string_view text) { return Parser(text).Parse(); }

}  // namespace cue

#include "track_report.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "cue_tracks.h"
#include "format.h"
#include "own_sheet.h"
#include "problem_rules.h"
#include "problems.h"
#include "report_parts.h"
#include "track_survey.h"

namespace {

constexpr double kBytesPerSecond = 44100.0 * 4;

// "04:38:12": a time of a cue sheet, in frames of 1/75 s.
std::string CueTime(std::uint64_t frames) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02llu:%02llu:%02llu",
                static_cast<unsigned long long>(frames / 75 / 60),
                static_cast<unsigned long long>(frames / 75 % 60),
                static_cast<unsigned long long>(frames % 75));
  return text.data();
}

double Seconds(std::uint64_t bytes) { return static_cast<double>(bytes) / kBytesPerSecond; }

// CD samples from the track's index to its first frame: after it, or (below 0) before it.
double AfterIndex(const SheetTrack& t) {
  return (static_cast<double>(t.programme.offset) - static_cast<double>(t.start)) / 4;
}

bool HasStream(const SheetTrack& t) { return t.programme.frames > 0; }

// Whether the track's stream starts where the image's read offset puts every start.
bool AtTheReadOffset(const FileReport& r, const SheetTrack& t) {
  const std::optional<std::int64_t> late = ReadOffsetSamples(r.tracks);
  return late && t.startsStream && AfterIndex(t) == -static_cast<double>(*late);
}

// What the scan says of a track beside its figures. The codes are those of the JSON document's
// notes.
std::vector<const char*> NoteCodes(const FileReport& r, const SheetTrack& t) {
  if (!HasStream(t)) {
    // An image cut short loses its last tracks whole; they are missing, not without DTS.
    if (t.pastEnd) return {"past_end"};
    return {!t.IsAudio() ? "data_track" : t.silent ? "silence" : "no_stream"};
  }
  std::vector<const char*> codes;
  if (t.Hidden()) codes.push_back("hidden");
  if (t.runsOn) {
    // A stream that runs on in the image is cut by a pause on a disc burned from the sheet, where
    // the track has a PREGAP: no gapless track.
    codes.push_back(t.pregap > 0 ? "pregap" : "gapless");
  } else if (t.programme.offset / 4 != t.start / 4 && !AtTheReadOffset(r, t)) {
    // Said once for the image where the read offset explains it.
    codes.push_back("off_index");
  }
  return codes;
}

std::string NoteText(const SheetTrack& t, const std::string& code) {
  if (code == "past_end") {
    return "starts past the end of the image: the image is cut short, or is not the sheet's; "
           "no file";
  }
  if (code == "data_track") return "a data track (" + Printable(t.type) + "): no stream, no file";
  if (code == "silence") {
    return t.Hidden() ? "only silence: track 1's pregap, no hidden track; no file"
                      : "only silence: a pause taken for a track; no stream, no file";
  }
  if (code == "no_stream") return "no DTS stream: plain audio, or other data; no file";
  if (code == "hidden") return "hidden before track 1, in its pregap";
  const double after = AfterIndex(t);
  const auto samples = static_cast<std::uint64_t>(after < 0 ? -after : after);
  const std::string where = after == 0  ? "at its index"
                            : after < 0 ? Count(samples, "sample") + " before its index"
                                        : Count(samples, "sample") + " after its index";
  if (code == "off_index") return "its stream starts " + where;
  if (code == "pregap") {
    return "its stream runs on from the track before in the image, cut at the frame nearest the "
           "index, " +
           where + "; the sheet's PREGAP puts " + PlayingTime(t.pregap / 75.0) +
           " of silence before it on a disc burned from the sheet";
  }
  if (code == "gapless") {
    return "gapless: the stream runs on from the track before, cut at the frame nearest the "
           "index, " +
           where;
  }
  return "";
}

// "the rip reads 300 samples late: ...", or "" where the tracks show no read offset.
std::string ReadOffsetText(const FileReport& r) {
  const std::optional<std::int64_t> late = ReadOffsetSamples(r.tracks);
  if (!late) return "";
  const std::string samples =
      Count(static_cast<std::uint64_t>(*late < 0 ? -*late : *late), "sample");
  return "the rip reads " + samples + (*late > 0 ? " late" : " early") +
         ": the tracks' streams start " + samples + (*late > 0 ? " before" : " after") +
         " their indexes";
}

void Text(JsonWriter& json, const char* key, const std::string& text) {
  json.Key(key);
  text.empty() ? json.Null() : json.String(text);
}

}  // namespace

std::string SheetLine(const FileReport& r) {
  if (!r.sheetName.empty()) {
    std::string text = Printable(r.sheet);
    if (r.sheetLine > 0) text += ", line " + std::to_string(r.sheetLine);
    text += ": FILE \"" + Printable(r.sheetName) + "\"";
    if (r.sheetNameFound == SheetName::kCodePage) {
      text += ", found under the bytes the sheet holds for it in its code page (Windows-1252)";
    } else if (r.sheetNameFound == SheetName::kStandIn) {
      text += ", not there: this file read in its place";
    }
    if (r.ownSheet != OwnSheet::kNone) {
      text += "; " + OwnSheetName(r.ownSheet) + " not read: the sheet beside it wins";
    }
    return text;
  }
  if (r.OwnSheetRead()) {
    return OwnSheetName(r.ownSheet) +
           (r.ownSheetError.empty() ? "" : " (" + Printable(r.ownSheetError) + ")");
  }
  return r.ownSheetError.empty() ? "" : Printable(r.ownSheetError) + ": read without a sheet";
}

std::string TrackLines(const FileReport& r) {
  const bool hidden = !r.tracks.empty() && r.tracks.front().Hidden();
  std::string text =
      Line("tracks", Count(r.tracks.size() - (hidden ? 1 : 0), "track") + " of the cue sheet" +
                         (hidden ? ", and a hidden one before track 1" : ""));
  if (const std::string offset = ReadOffsetText(r); !offset.empty()) {
    text += Line("read offset", offset);
  }
  for (const SheetTrack& t : r.tracks) {
    std::string value;
    if (!t.title.empty()) {
      // (Appended piece by piece: g++ 12 warns of an overlap in one "\"" + title + "\"".)
      value += '"';
      value += Printable(t.title);
      value += t.performer.empty() ? "\"" : "\" by ";
    }
    if (!t.performer.empty()) value += Printable(t.performer);
    if (!value.empty()) value += ", ";
    value += "at " + PlayingTime(Seconds(t.start)) + " (" + CueTime(t.cueStart) + "), " +
             PlayingTime(Seconds(t.length)) + " (" + CueTime(t.length / cue::kBytesPerFrame) +
             ") long";
    if (HasStream(t)) {
      const Programme& p = t.programme;
      const dts::CoreHeader& h = p.header;
      value += ": " + Count(p.frames, "frame") + " (" + PlayingTime(p.Seconds()) + "), " +
               std::to_string(h.sampleRate) + " Hz, channels " + Channels(h) + ", " +
               Count(h.frameBytes, "byte") + " a frame";
      const std::vector<Problem> problems = TrackProblems(t);
      for (std::size_t k = 0; k < problems.size(); ++k) {
        value += (k == 0 ? "; " : ", ") + std::string(ProblemCode(problems[k]));
      }
    }
    for (const char* code : NoteCodes(r, t)) value += "; " + NoteText(t, code);
    text += Line("  " + std::to_string(t.number), value);
  }
  return text;
}

void WriteTrackJson(JsonWriter& json, const FileReport& r, const SheetTrack& t,
                    std::size_t number) {
  const bool found = HasStream(t);
  const Programme& p = t.programme;
  const dts::CoreHeader& h = p.header;
  json.BeginObject();
  Member(json, "number", true, std::uint64_t{number});
  Member(json, "track", true, static_cast<std::uint64_t>(t.number));
  Text(json, "title", t.title);
  Text(json, "performer", t.performer);
  Text(json, "type", t.type);
  Member(json, "index_seconds", true, Seconds(t.start));
  Member(json, "index_sample", true, t.start / 4);
  json.Key("cue_time");
  json.String(CueTime(t.cueStart));
  Member(json, "length_seconds", true, Seconds(t.length));
  json.Key("cue_length");
  json.String(CueTime(t.length / cue::kBytesPerFrame));
  Member(json, "start_seconds", found, r.SecondsAt(p.offset, p.samplesBefore));
  Member(json, "start_offset", found, r.baseOffset + p.offset);
  Member(json, "start_sample", found, p.offset / 4);
  Member(json, "after_index_samples", found, AfterIndex(t));
  Member(json, "after_index_seconds", found, AfterIndex(t) / 44100);
  Member(json, "seconds", found, p.Seconds());
  Member(json, "frames", true, p.frames);
  WriteShapeJson(json, h, found);
  json.Key("problems");
  json.BeginArray();
  if (found) {
    for (const Problem problem : TrackProblems(t)) json.String(ProblemCode(problem));
  }
  json.EndArray();
  json.Key("notes");
  json.BeginArray();
  for (const char* code : NoteCodes(r, t)) json.String(code);
  json.EndArray();
  json.EndObject();
}

void WriteSheetJson(JsonWriter& json, const FileReport& r) {
  const bool sheet = !r.sheet.empty();
  Text(json, "cue_sheet", r.sheet);
  Member(json, "cue_line", sheet && r.sheetLine > 0, static_cast<std::uint64_t>(r.sheetLine));
  json.Key("cue_file");
  !r.sheetName.empty() ? json.String(r.sheetName) : json.Null();
  json.Key("own_sheet");
  switch (r.ownSheet) {
    case OwnSheet::kFlacBlock:
      json.String("flac_block");
      break;
    case OwnSheet::kFlacTag:
      json.String("flac_tag");
      break;
    case OwnSheet::kWavpackTag:
      json.String("wavpack_tag");
      break;
    case OwnSheet::kNone:
      json.Null();
      break;
  }
  // Above 0: the rip reads late, each stream starting that far before its index.
  const std::optional<std::int64_t> late = ReadOffsetSamples(r.tracks);
  Member(json, "read_offset_samples", late.has_value(), static_cast<double>(late.value_or(0)));
}

// check's reports, the text and the JSON document side by side. The file stays whole past 400
// lines: each member of the document is a line of the text, and one is changed beside the other.
#include "report.h"

#include <algorithm>

#include "foreign_format.h"
#include "format.h"
#include "json_writer.h"
#include "problem_rules.h"
#include "problems.h"
#include "report_parts.h"
#include "track_report.h"

namespace {

// " (sample 176400, 0:04.000)" for a WAVE file, " (0:04.000)" for a stream file: where the
// first broken stretch plays.
std::string BrokenWhere(const FileReport& r) {
  const StreamFacts& s = r.facts;
  const std::string time = PlayingTime(r.SecondsAt(s.firstBroken, s.samplesBeforeBroken));
  if (r.wave.value_or(false))
    return " (sample " + std::to_string(s.firstBroken / 4) + ", " + time + ")";
  return " (" + time + ")";
}

// Where a programme starts: "0:04.000 (sample 176400)" or "0:04.000 (byte 1792)".
std::string ProgrammeStart(const FileReport& r, const Programme& p) {
  const bool wave = r.wave.value_or(false);
  return PlayingTime(r.SecondsAt(p.offset, p.samplesBefore)) +
         (wave ? " (sample " + std::to_string(p.offset / 4) + ")"
               : " (byte " + std::to_string(r.baseOffset + p.offset) + ")");
}

// One line for each programme of a file that holds several.
std::string ProgrammeLines(const FileReport& r) {
  const StreamFacts& s = r.facts;
  std::string text = Line("programmes", std::to_string(s.programmeCount) +
                                            (s.pauses > 0 ? ", between pauses of silence"
                                                          : ", each a change of stream"));
  for (std::size_t i = 0; i < s.programmes.size(); ++i) {
    const Programme& p = s.programmes[i];
    const dts::CoreHeader& h = p.header;
    std::string line = "at " + ProgrammeStart(r, p) + ", " + PlayingTime(p.Seconds()) + " (" +
                       Count(p.frames, "frame") + "), " + std::to_string(h.sampleRate) +
                       " Hz, channels " + Channels(h) + ", " + std::to_string(h.SamplesPerFrame()) +
                       " samples per frame, " + Count(h.frameBytes, "byte") + " a frame";
    const std::vector<Problem> problems = ProgrammeProblems(p);
    for (std::size_t k = 0; k < problems.size(); ++k) {
      line += (k == 0 ? "; " : ", ") + std::string(ProblemCode(problems[k]));
    }
    text += Line("  " + std::to_string(i + 1), line);
  }
  if (s.programmeCount > s.programmes.size()) {
    text += Line("", "and " + Count(s.programmeCount - s.programmes.size(), "more programme"));
  }
  return text;
}

// The programmes: a line for each of several; for a rip of one, which may still be several
// tracks run together, how to tell them apart (nothing says that this one is so).
std::string ProgrammesText(const FileReport& r) {
  if (r.facts.programmeCount > 1) return ProgrammeLines(r);
  if (!r.wave.value_or(false)) return "";
  return Line("programmes",
              "1 (tracks that run on without a pause make one: a cue sheet gives their starts)");
}

// A WAVE file is asked two things: whether it plays from a CD as it is, and whether the stream
// in it is whole, to be extracted exactly. A FLAC file whose samples are not those encoded may
// hide damage inside frames whose headers all hold, so its stream is not taken for whole.
std::string WaveAnswers(const FileReport& r) {
  const bool whole = !r.LacksFrames();
  // Every problem of a rip but a last frame cut short keeps it from playing burned as it is:
  // broken stretches drop out, a stream not what was encoded may, and the others keep a
  // receiver from the stream, or a burning program from the track.
  const bool plays = std::all_of(r.problems.begin(), r.problems.end(),
                                 [](Problem p) { return p == Problem::kTruncated; });
  std::string text =
      plays ? "  plays from a CD as it is: yes\n" : "  plays from a CD as it is: no (see below)\n";
  const std::string& named = r.sheet.empty() ? r.path : r.sheet;
  text += whole ? "  the stream in it: whole: 'dtscd extract " + named + "' gives it exactly\n"
                : "  the stream in it: not whole (see below)\n";
  return text;
}

// The verdict on an image of a cue sheet whose tracks hold no stream beside images that do (a
// data track in a file of its own): each track's note says what it holds; nothing is wrong.
std::string NoStreamOfItsOwn() {
  return "  verdict: no DTS stream in its tracks (see their notes), and none wanted: the sheet's "
         "other files hold the streams; extract makes no file of this one.\n";
}

// The notes, each with its advice; off_grid is said with offset, in the same sentence.
std::string Notes(const FileReport& r) {
  std::string text;
  for (const Problem p : r.notes) {
    if (p == Problem::kOffGrid) continue;
    text += "  note, " + std::string(ProblemCode(p)) + ": " + ProblemAdvice(p, r) + "\n";
  }
  return text;
}

// The verdict of a file without a problem, and its notes.
std::string ReadyVerdict(const FileReport& r) {
  if (!r.sheet.empty()) {
    return "  verdict: CD-ready: burned with its cue sheet, each track plays from a CD as it is.\n";
  }
  if (r.flac || r.wavpack) {
    return std::string("  verdict: CD-ready: decoded to a WAVE file ('") +
           (r.flac ? "flac -d" : "wvunpack") + "'), it plays from a CD as it is.\n" + Notes(r);
  }
  if (r.aiff) {
    // wavunwrap reads WAVE files alone.
    return "  verdict: CD-ready: burned as it is, it plays from a CD; 'dtscd extract' gives back "
           "its stream.\n" +
           Notes(r);
  }
  if (!r.wave.value_or(false)) return "  verdict: CD-ready: wavwrap makes a disc that plays.\n";
  return (r.notes.empty() ? "  verdict: CD-ready: it plays from a CD as it is, and wavunwrap "
                            "gives back its stream.\n"
                          : "  verdict: CD-ready: it plays from a CD as it is, and 'dtscd "
                            "extract' gives back its stream (not wavunwrap: see the note).\n") +
         Notes(r);
}

std::string Verdict(const FileReport& r) {
  const bool wave = r.wave.value_or(false);
  const std::string answers = wave && r.readable && r.Found() ? WaveAnswers(r) : "";
  if (r.CdReady() && !r.Found()) return NoStreamOfItsOwn();
  if (r.CdReady()) return answers + ReadyVerdict(r);
  std::string text = answers;
  std::string bullets;
  std::size_t listed = 0;
  for (const Problem p : r.problems) {
    bullets += "  - " + std::string(ProblemCode(p)) + ": " + ProblemAdvice(p, r) + "\n";
    ++listed;
  }
  if (!r.readable) {
    text += "  verdict: not checked:\n";
  } else if (r.foreign) {
    text += "  verdict: not read:\n";
  } else if (!r.Found() && std::find(r.problems.begin(), r.problems.end(), Problem::kNoStream) ==
                               r.problems.end()) {
    text += "  verdict: cut short before its first sample:\n";
  } else if (!r.Found()) {
    text += "  verdict: no DTS stream:\n";
  } else if (wave && r.OnlyLacksFrames()) {
    // A rip is asked whether every frame comes out whole, beside whether it plays.
    text +=
        "  verdict: not whole: frames of its stream are lost, " + Count(listed, "problem") + ":\n";
  } else {
    text += "  verdict: not CD-ready, " + Count(listed, "problem") + ":\n";
  }
  text += bullets + Notes(r);
  if (r.iec61937 && r.CdReadyOnceExtracted()) {
    text += "  once extracted: CD-ready: 'dtscd extract " + r.path +
            "' writes its stream in 16be, of which wavwrap makes a file that plays from a CD.\n";
  }
  return text;
}

std::string Md5Text(const FileReport& r) {
  switch (r.md5) {
    case Md5::kMatches:
      return "matches the samples";
    case Md5::kMismatch:
      return "does not match the samples";
    case Md5::kMissing:
      return "none stored: the encoder left it out, so the samples cannot be verified";
    case Md5::kUnchecked:
      break;
  }
  // A signature of more samples than the file holds says nothing of those it holds.
  return r.missingBytes > 0 ? "not checked: the file is cut short" : "not checked";
}

// How a WAVE file was read where its header is not the plain one; nothing when it is (or when
// the samples are bare, with no header at all).
std::string WaveHeaderLines(const FileReport& r) {
  std::string text;
  if (r.rawImage) return text;
  if (r.waveLayout != "RIFF")
    text += Line("WAVE header", r.waveLayout + ", sizes from its ds64 chunk");
  if (r.formatAfterData) text += Line("fmt chunk", "after the data chunk");
  if (r.dataSizeZero) {
    text += Line("data chunk",
                 "declares 0 bytes: read to the end of the file, " + Count(r.dataRead, "byte"));
  } else if (r.dataRead < r.declaredDataSize) {
    text += Line("data chunk", "declares " + Count(r.declaredDataSize, "byte") +
                                   ", the file ends after " + Count(r.dataRead, "byte") +
                                   ": read to its end");
  }
  return text;
}

// How an AIFF file was read where it is cut short: the samples its COMM chunk declares, and
// how many the file holds.
std::string AiffLines(const FileReport& r) {
  if (r.dataRead >= r.declaredDataSize) return "";
  return Line("COMM chunk", "declares " + Count(r.declaredDataSize, "byte") +
                                " of samples, the file ends after " + Count(r.dataRead, "byte") +
                                ": read to its end");
}

std::string KindName(const FileReport& r) {
  if (r.foreign) return std::string(r.foreign->name) + " file, which dtscd does not read";
  if (r.flac) return "FLAC file";
  if (r.wavpack) return "WavPack file";
  if (r.aiff) return r.aifc ? "AIFC file" : "AIFF file";
  if (r.rawImage) return "raw CD samples";
  return r.wave.value_or(false) ? "WAVE file" : "stream file";
}

std::string FormatLabel(const FileReport& r) {
  if (r.flac) return "FLAC format";
  if (r.wavpack) return "WavPack format";
  if (r.aiff) return r.aifc ? "AIFC format" : "AIFF format";
  return r.rawImage ? "taken as" : "WAVE format";
}

// The line that names the cue sheet an image was read through, or the one it holds of itself;
// nothing for any other file (nor for a sheet that is refused, which is the file itself).
std::string SheetLines(const FileReport& r) {
  const std::string line = SheetLine(r);
  return line.empty() ? "" : Line("cue sheet", line);
}

const char* Md5Code(Md5 md5) {
  switch (md5) {
    case Md5::kMatches:
      return "matches";
    case Md5::kMismatch:
      return "mismatch";
    case Md5::kMissing:
      return "missing";
    case Md5::kUnchecked:
      break;
  }
  return "unchecked";
}

}  // namespace

// How a rip was read: its format record (of a WAVE file, or what a FLAC, WavPack or AIFF file's
// header amounts to), how a WAVE or AIFF file's header departs from the plain one, and the MD5
// of a FLAC or WavPack file; nothing for a stream file.
std::string HowReadLines(const FileReport& r) {
  std::string text;
  if (!r.wave.value_or(false)) return text;
  text += Line(FormatLabel(r), FormatRecord(r.format));
  if (r.aiff) return text + AiffLines(r);
  if (r.Decoded()) return text + Line("MD5 signature", Md5Text(r));
  return text + WaveHeaderLines(r);
}

// The lines of a file in which no stream was found, or that was not scanned (a foreign format).
std::string WithoutStreamLines(const FileReport& r) {
  if (r.foreign) {
    return Line("not scanned", r.foreign->mayHoldDts
                                   ? "a container, which may hold a DTS track among others"
                                   : "audio in a coding of its own, to be decoded first");
  }
  std::string text = Line("scanned", Count(r.facts.bytesBefore, "byte"));
  // A sheet's tracks without a stream have their notes all the same.
  if (!r.tracks.empty()) text += TrackLines(r);
  return text;
}

std::string ReportText(const FileReport& r) {
  const bool wave = r.wave.value_or(false);
  std::string text = Printable(r.path) + ": ";
  if (!r.readable) {
    const bool sheet = !r.sheet.empty() && r.sheet == r.path;
    text += (sheet ? "cue sheet refused\n" : "cannot be read\n") + SheetLines(r);
    return text + Verdict(r);
  }
  text += KindName(r);
  if (r.Found()) {
    text += wave ? ", DTS carried " : ", DTS in the form ";
    text += r.FormName();
  }
  text += "\n";
  text += SheetLines(r) + HowReadLines(r);
  if (r.Found()) {
    const StreamFacts& s = r.facts;
    const dts::CoreHeader& h = s.first;
    text += Line("sample rate", std::to_string(h.sampleRate) + " Hz");
    text += Line("channels", Channels(h));
    text += Line("samples per frame", std::to_string(h.SamplesPerFrame()));
    text += Line("frame size", Count(h.frameBytes, "byte"));
    text += Line("rate", Fixed(r.Kbps(), 1) + " kbit/s");
    text += Line("frames", std::to_string(s.frames));
    text += Line("playing time", PlayingTime(r.Seconds()) + " (" + Fixed(r.Seconds(), 3) + " s)");
    std::string first = "at byte " + std::to_string(r.FirstFrameOffset());
    if (wave) {
      first += " (sample " + std::to_string(r.FirstFrameSample()) + " of the data, " +
               PlayingTime(r.SecondsAt(s.firstOffset, 0)) + ")";
    }
    text += Line("first frame", first);
    text += r.tracks.empty() ? ProgrammesText(r) : TrackLines(r);
    std::string before = Count(s.bytesBefore, "byte");
    if (r.LostSamples() > 0) {
      before += " (the end of a frame cut short: the rip lost the stream's start, at least " +
                Count(r.LostSamples(), "sample") + ", " +
                PlayingTime(static_cast<double>(r.LostSamples()) / s.first.sampleRate) + ")";
    }
    text += Line("before it", before);
    text += Line("after the last frame", Count(s.bytesAfter, "byte"));
    text += Line("broken stretches",
                 s.brokenStretches == 0
                     ? "none"
                     : std::to_string(s.brokenStretches) + " (" + Count(s.brokenBytes, "byte") +
                           "), the first at byte " + std::to_string(r.baseOffset + s.firstBroken) +
                           BrokenWhere(r));
  } else {
    text += WithoutStreamLines(r);
  }
  return text + Verdict(r);
}

namespace {

void WriteWaveFormat(JsonWriter& json, const WaveFormat& format) {
  json.BeginObject();
  json.Key("format_tag");
  json.Number(std::uint64_t{format.formatTag});
  json.Key("channels");
  json.Number(std::uint64_t{format.channels});
  json.Key("sample_rate");
  json.Number(std::uint64_t{format.sampleRate});
  json.Key("bits_per_sample");
  json.Number(std::uint64_t{format.bitsPerSample});
  json.EndObject();
}

// One member: the value when it is known, else null.

void WriteProgrammeJson(JsonWriter& json, const FileReport& r, const Programme& p,
                        std::size_t number) {
  const bool wave = r.wave.value_or(false);
  const dts::CoreHeader& h = p.header;
  json.BeginObject();
  Member(json, "number", true, std::uint64_t{number});
  Member(json, "start_seconds", true, r.SecondsAt(p.offset, p.samplesBefore));
  Member(json, "start_offset", true, r.baseOffset + p.offset);
  Member(json, "start_sample", wave, p.offset / 4);
  Member(json, "seconds", true, p.Seconds());
  Member(json, "frames", true, p.frames);
  WriteShapeJson(json, h, true);
  json.Key("problems");
  json.BeginArray();
  for (const Problem problem : ProgrammeProblems(p)) json.String(ProblemCode(problem));
  json.EndArray();
  json.EndObject();
}

// The programmes, or the tracks of a cue sheet's image.
void WriteProgrammesJson(JsonWriter& json, const FileReport& r, bool found) {
  json.Key("programmes");
  json.BeginArray();
  const StreamFacts& s = r.facts;
  for (std::size_t i = 0; found && r.tracks.empty() && i < s.programmes.size(); ++i) {
    WriteProgrammeJson(json, r, s.programmes[i], i + 1);
  }
  for (std::size_t i = 0; r.readable && i < r.tracks.size(); ++i) {
    WriteTrackJson(json, r, r.tracks[i], i + 1);
  }
  json.EndArray();
}

// A format that dtscd does not read: its name, whether it may hold a DTS track, and the ffmpeg
// command that makes of it a file that dtscd reads; null for any other file.
void WriteForeignJson(JsonWriter& json, const FileReport& r) {
  json.Key("foreign_format");
  if (!r.foreign) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("name");
  json.String(r.foreign->name);
  json.Key("may_hold_dts");
  json.Bool(r.foreign->mayHoldDts);
  json.Key("command");
  json.String(formats::CommandLine(r.foreignCommand));
  json.EndObject();
}

const char* KindCode(const FileReport& r) {
  if (r.foreign) return "foreign";
  if (r.flac) return "flac";
  if (r.wavpack) return "wavpack";
  if (r.aiff) return r.aifc ? "aifc" : "aiff";
  if (r.rawImage) return "raw";
  return r.wave.value_or(false) ? "wave" : "stream";
}

// How the file was read, where it is not a plain stream or WAVE file: a FLAC file's MD5, a WAVE
// file's header, a stream in S/PDIF bursts.
void WriteHowItWasRead(JsonWriter& json, const FileReport& r, bool found, bool wave) {
  // A FLAC or WavPack file's MD5 signature: "matches", "mismatch", "missing" (none stored) or
  // "unchecked"; null for other kinds.
  json.Key("md5");
  (r.readable && r.Decoded()) ? json.String(Md5Code(r.md5)) : json.Null();
  // How a WAVE file's header was read: its form ("RIFF", "RF64", "BW64"), whether the fmt chunk
  // came after the data, the data's declared size and the bytes of it there were (fewer: the
  // file ends first; a declared 0 is read to the end).
  const bool plainWave = wave && !r.Decoded() && !r.aiff && !r.rawImage;
  json.Key("wave_layout");
  plainWave ? json.String(r.waveLayout) : json.Null();
  json.Key("fmt_after_data");
  plainWave ? json.Bool(r.formatAfterData) : json.Null();
  Member(json, "data_size_declared", plainWave, r.declaredDataSize);
  Member(json, "data_bytes", plainWave, r.dataRead);
  // For a stream in IEC 61937 bursts: whether the 16be stream that extract writes is CD-ready.
  json.Key("cd_ready_once_extracted");
  (found && r.iec61937) ? json.Bool(r.CdReadyOnceExtracted()) : json.Null();
  WriteForeignJson(json, r);
}

}  // namespace

void WriteReportJson(JsonWriter& json, const FileReport& r) {
  const bool found = r.readable && r.Found();
  const bool wave = r.readable && r.wave.value_or(false);
  const StreamFacts& s = r.facts;
  const dts::CoreHeader& h = s.first;
  json.BeginObject();
  json.Key("file");
  json.String(r.path);
  json.Key("kind");
  r.readable ? json.String(KindCode(r)) : json.Null();
  json.Key("form");
  found ? json.String(r.FormName()) : json.Null();
  json.Key("wave_format");
  wave ? WriteWaveFormat(json, r.format) : json.Null();
  WriteShapeJson(json, h, found);
  Member(json, "kbps", found, r.Kbps());
  Member(json, "frames", found, s.frames);
  Member(json, "seconds", found, r.Seconds());
  Member(json, "first_frame_offset", found, r.FirstFrameOffset());
  Member(json, "first_frame_sample", found && wave, r.FirstFrameSample());
  Member(json, "bytes_before", found, s.bytesBefore);
  Member(json, "lost_samples", found && wave, r.LostSamples());
  Member(json, "bytes_after", found, s.bytesAfter);
  Member(json, "broken_stretches", found, s.brokenStretches);
  Member(json, "first_broken_offset", found && s.brokenStretches > 0, r.baseOffset + s.firstBroken);
  Member(json, "first_broken_offset_seconds", found && s.brokenStretches > 0,
         r.SecondsAt(s.firstBroken, s.samplesBeforeBroken));
  Member(json, "first_frame_offset_seconds", found, r.SecondsAt(s.firstOffset, 0));
  Member(json, "damaged_frames", found, s.damagedFrames);
  Member(json, "pauses", found, s.pauses);
  Member(json, "padding_bytes", found, s.paddingBytes);
  Member(json, "missing_bytes", r.readable && wave, r.missingBytes);
  WriteProgrammesJson(json, r, found);
  json.Key("cd_ready");
  json.Bool(r.CdReady());
  WriteHowItWasRead(json, r, found, wave);
  WriteSheetJson(json, r);
  json.Key("problems");
  json.BeginArray();
  for (const Problem p : r.problems) json.String(ProblemCode(p));
  json.EndArray();
  json.Key("notes");
  json.BeginArray();
  for (const Problem p : r.notes) json.String(ProblemCode(p));
  json.EndArray();
  json.EndObject();
}

#include "extract_report.h"

#include <algorithm>

#include "extraction.h"
#include "format.h"
#include "problems.h"

// What extract says it wrote.
std::string FileSummary(const FileReport& report, const std::string& output,
                        const std::vector<std::string>& names) {
  const StreamFacts& f = report.facts;
  std::string summary = "wrote " + Count(f.frames, "frame") + " (" + Count(f.streamBytes, "byte") +
                        ") of 16be from the " + std::string(report.FormName()) + " form to " +
                        output;
  if (names.size() > 1) {
    summary = "wrote " + Count(names.size(), "programme") + ", " + Count(f.frames, "frame") + " (" +
              Count(f.streamBytes, "byte") + ") of 16be from the " +
              std::string(report.FormName()) + " form, to ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Programme* p = i < f.programmes.size() ? &f.programmes[i] : nullptr;
      summary += (i == 0 ? "" : ", ") + names[i];
      if (p != nullptr) summary += " (" + Count(p->frames, "frame") + ")";
    }
  } else if (f.programmeCount > 1) {
    summary += " (" + Count(f.programmeCount, "programme") + " joined)";
  }
  if (f.bytesBefore > 0 || f.bytesAfter > 0) {
    summary += "; left out " + Count(f.bytesBefore, "byte") + " before the first frame and " +
               Count(f.bytesAfter, "byte") + " after the last";
  }
  return summary;
}

std::string NothingFound(const FileReport& report) {
  if (report.missingBytes > 0 && report.facts.scannedBytes == 0) {
    return "the file is cut short before its first sample (it lacks all " +
           Count(report.missingBytes, "byte") + " of samples that it declares); nothing written";
  }
  return "no DTS stream found; nothing written";
}

std::vector<std::string> FileWarnings(const FileReport& report) {
  std::vector<std::string> warnings;
  const StreamFacts& f = report.facts;
  if (const std::string cut = CutShortWarning(report); !cut.empty()) warnings.push_back(cut);
  if (f.brokenStretches > 0) {
    warnings.push_back("warning: dropped " + Count(f.brokenBytes, "byte") + " in " +
                       Count(f.brokenStretches, "broken stretch", "broken stretches") +
                       " between frames, the first at byte " +
                       std::to_string(report.baseOffset + f.firstBroken));
  }
  const std::string format = report.flac ? "FLAC" : "WavPack";
  if (report.Decoded() && report.md5 == Md5::kMismatch) {
    warnings.push_back("warning: the samples do not match the " + format +
                       " file's MD5 signature: the file is damaged, and so may the stream be");
  } else if (report.Decoded() && report.decodeErrors > 0) {
    warnings.push_back(
        "warning: " + Count(report.decodeErrors, report.flac ? "FLAC frame" : "WavPack block") +
        " could not be decoded: the file is damaged, and so may the stream be");
  }
  return warnings;
}

namespace {

// "4 (a data track), 5 (silence)": the tracks that got no file.
std::string WithoutStream(const std::vector<FileReport>& reports) {
  std::string without;
  for (const FileReport& r : reports) {
    for (const SheetTrack& t : r.tracks) {
      if (t.programme.frames > 0) continue;
      const char* why = t.pastEnd      ? " (past the image's end)"
                        : !t.IsAudio() ? " (a data track)"
                        : t.silent     ? " (silence)"
                                       : " (no DTS)";
      without += (without.empty() ? "" : ", ") + std::to_string(t.number) + why;
    }
  }
  return without;
}

}  // namespace

// What extract says it wrote, and of which tracks it wrote nothing.
std::string SheetSummary(const std::vector<WrittenOutput>& outputs,
                         const std::vector<FileReport>& reports, bool join) {
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  std::size_t tracks = 0;
  std::string readInstead;
  for (const FileReport& r : reports) {
    frames += r.facts.frames;
    bytes += r.facts.streamBytes;
    tracks += r.facts.programmes.size();
    if (r.sheetNameFound == SheetName::kStandIn) {
      readInstead += "; read " + Printable(r.path) + " for " + Printable(r.sheetName);
    }
  }
  std::string summary = "wrote " + Count(tracks, "track") + ", " + Count(frames, "frame") + " (" +
                        Count(bytes, "byte") + ") of 16be, ";
  summary += join ? "joined, to " : "to ";
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const WrittenOutput& o = outputs[i];
    summary += (i == 0 ? "" : ", ") + o.name;
    if (!join) summary += " (" + Count(o.frames, "frame") + ")";
  }
  const std::string without = WithoutStream(reports);
  if (!without.empty()) summary += "; no stream, no file: track " + without;
  return summary + readInstead;
}

// The warnings after the summary: what was dropped, and a FLAC or WavPack image that is not what
// was encoded.
std::vector<std::string> SheetWarnings(const FileReport& r) {
  std::vector<std::string> warnings;
  const StreamFacts& f = r.facts;
  if (const std::string cut = CutShortWarning(r); !cut.empty()) warnings.push_back(cut);
  if (f.brokenStretches > 0) {
    warnings.push_back("warning: dropped " + Count(f.brokenBytes, "byte") + " in " +
                       Count(f.brokenStretches, "broken stretch", "broken stretches") +
                       " between frames, the first at byte " +
                       std::to_string(r.baseOffset + f.firstBroken));
  }
  if (r.flac && (r.md5 == Md5::kMismatch || r.decodeErrors > 0)) {
    warnings.emplace_back(
        "warning: the FLAC file is damaged (its MD5 signature, or frames that "
        "could not be decoded), and so may the stream be");
  } else if (r.wavpack && (r.md5 == Md5::kMismatch || r.decodeErrors > 0)) {
    warnings.emplace_back(
        "warning: the WavPack file is damaged (its MD5 signature, or blocks that "
        "could not be decoded), and so may the stream be");
  }
  return warnings;
}

std::string TooManyProgrammes() {
  return "holds more than " + std::to_string(kMaxOutputs) +
         " programmes; nothing written (--join writes them into one file)";
}

namespace {

// Appends, for each programme of `r`, or track with a stream, in order, whether frames of it
// were lost.
void AddLacking(const FileReport& r, std::vector<bool>& lacking) {
  const bool damaged = r.Decoded() && (r.md5 == Md5::kMismatch || r.decodeErrors > 0);
  const std::size_t first = lacking.size();
  if (!r.tracks.empty()) {
    for (const SheetTrack& t : r.tracks) {
      if (t.programme.frames > 0) lacking.push_back(damaged || t.broken);
    }
  } else {
    for (const Programme& p : r.facts.programmes) lacking.push_back(damaged || p.lacksFrames);
  }
  // What the end of the file cut off is the last one's.
  if (lacking.size() > first && (r.facts.cutFrame || r.missingBytes > 0)) lacking.back() = true;
}

}  // namespace

std::vector<bool> OutputsWhole(const std::vector<FileReport>& reports, std::size_t count,
                               bool joined) {
  std::vector<bool> lacking;
  for (const FileReport& r : reports) AddLacking(r, lacking);
  std::vector<bool> whole(count, true);
  for (std::size_t i = 0; i < lacking.size(); ++i) {
    if (!lacking[i]) continue;
    if (joined && count > 0) whole[0] = false;
    if (!joined && i < count) whole[i] = false;
  }
  return whole;
}

namespace {

// The number a result is given in the document: the exit status extract gives it (dtscd(1)).
std::uint64_t StatusNumber(ExtractOutcome::Result result) {
  switch (result) {
    case ExtractOutcome::Result::kWhole:
      return 0;
    case ExtractOutcome::Result::kLacksFrames:
      return 3;
    case ExtractOutcome::Result::kNotDone:
      break;
  }
  return 1;
}

}  // namespace

void WriteExtractJson(JsonWriter& json, const ExtractOutcome& o) {
  const bool done = o.result != ExtractOutcome::Result::kNotDone;
  json.BeginObject();
  json.Key("file");
  json.String(o.input);
  Member(json, "status", true, StatusNumber(o.result));
  json.Key("error");
  done ? json.Null() : json.String(o.error);
  json.Key("outputs");
  json.BeginArray();
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  for (const WrittenOutput& output : o.outputs) {
    json.BeginObject();
    json.Key("name");
    json.String(output.name);
    Member(json, "frames", true, output.frames);
    Member(json, "bytes", true, output.bytes);
    Member(json, "status", true, std::uint64_t{output.whole ? 0U : 3U});
    json.EndObject();
    frames += output.frames;
    bytes += output.bytes;
  }
  json.EndArray();
  // What was read and left out, over every file read (a sheet's images).
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::uint64_t stretches = 0;
  std::uint64_t broken = 0;
  std::uint64_t missing = 0;
  std::vector<Problem> problems;
  for (const FileReport& r : o.reports) {
    before += r.facts.bytesBefore;
    after += r.facts.bytesAfter;
    stretches += r.facts.brokenStretches;
    broken += r.facts.brokenBytes;
    missing += r.missingBytes;
    for (const Problem p : {Problem::kBrokenFrames, Problem::kTruncated, Problem::kDamaged}) {
      const bool has = std::find(r.problems.begin(), r.problems.end(), p) != r.problems.end();
      if (has && std::find(problems.begin(), problems.end(), p) == problems.end()) {
        problems.push_back(p);
      }
    }
  }
  const auto found = std::find_if(o.reports.begin(), o.reports.end(),
                                  [](const FileReport& r) { return r.Found(); });
  json.Key("form");
  done&& found != o.reports.end() ? json.String(found->FormName()) : json.Null();
  Member(json, "frames", done, frames);
  Member(json, "bytes", done, bytes);
  Member(json, "bytes_before", done, before);
  Member(json, "bytes_after", done, after);
  Member(json, "broken_stretches", done, stretches);
  Member(json, "broken_bytes", done, broken);
  Member(json, "missing_bytes", done, missing);
  json.Key("problems");
  json.BeginArray();
  for (const Problem p : problems) json.String(ProblemCode(p));
  json.EndArray();
  json.EndObject();
}

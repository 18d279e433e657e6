#include "extract_report.h"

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
  if (report.flac && report.md5 == Md5::kMismatch) {
    warnings.emplace_back(
        "warning: the samples do not match the FLAC file's MD5 signature: the file is "
        "damaged, and so may the stream be");
  } else if (report.flac && report.flacDecodeErrors > 0) {
    warnings.push_back("warning: " + Count(report.flacDecodeErrors, "FLAC frame") +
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
    if (!r.path.ends_with(r.sheetName)) readInstead += "; read " + r.path + " for " + r.sheetName;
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

// The warnings after the summary: what was dropped, and a FLAC image that is not what was
// encoded.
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
  if (r.flac && (r.md5 == Md5::kMismatch || r.flacDecodeErrors > 0)) {
    warnings.emplace_back(
        "warning: the FLAC file is damaged (its MD5 signature, or frames that "
        "could not be decoded), and so may the stream be");
  }
  return warnings;
}

std::string TooManyProgrammes() {
  return "holds more than " + std::to_string(kMaxOutputs) +
         " programmes; nothing written (--join writes them into one file)";
}

#include "extract_sheet.h"

#include <string>
#include <vector>

#include "command_line.h"
#include "cue_input.h"
#include "file.h"
#include "format.h"
#include "output_set.h"
#include "platform.h"
#include "problems.h"

namespace {

// The frames of one image, each track's to its own output (made at its first frame), or all
// to the one output of the tracks joined.
class SheetWriter : public TrackSurvey {
 public:
  SheetWriter(const SheetInput& sheet, const SheetImage& image, OutputSet& outputs,
              const std::string& folder, std::size_t joined)
      : TrackSurvey(sheet.sheet, image.file), outputs_(outputs), folder_(folder), out_(joined) {}

 protected:
  void TrackFrame(std::size_t span, const dts::Frame& frame, bool first) override {
    // A track's output has a small buffer, so that 99 of them stay within a few MiB; the one of
    // the tracks joined has File's own of 1 MiB: a 176 MB image joined through 64 KiB writes
    // took a fifth longer than its extract without the sheet.
    constexpr std::size_t kTrackBuffer = 64 * 1024;
    if (first && joined_ == OutputSet::kNone) {
      const cue::Track& track = Sheet().tracks[Spans()[span].track];
      out_ = outputs_.Add(folder_ + cue::TrackFileName(track.number, track.title), nullptr,
                          kTrackBuffer);
    }
    // A failed write is sticky in its File; a failure to make an output puts nothing more.
    outputs_.Put(out_, frame.bytes);
  }

 private:
  OutputSet& outputs_;
  const std::string& folder_;
  std::size_t out_;
  const std::size_t joined_ = out_;
};

// "album.cue" gives "album.dts".
std::string JoinedName(const std::string& sheet) {
  return sheet.substr(0, sheet.size() - 4) + ".dts";
}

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

// What extract says it wrote, and of which tracks it wrote nothing.
std::string Summary(const OutputSet& outputs, const std::vector<FileReport>& reports, bool join) {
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
  for (std::size_t i = 0; i < outputs.Size(); ++i) {
    summary += (i == 0 ? "" : ", ") + outputs.Name(i);
    if (!join) summary += " (" + Count(outputs.Frames(i), "frame") + ")";
  }
  const std::string without = WithoutStream(reports);
  if (!without.empty()) summary += "; no stream, no file: track " + without;
  return summary + readInstead;
}

// The warnings after the summary: what was dropped, and a FLAC image that is not what was
// encoded.
void Warn(const FileReport& r) {
  const StreamFacts& f = r.facts;
  if (const std::string cut = CutShortWarning(r); !cut.empty()) Diagnose(r.path, cut);
  if (f.brokenStretches > 0) {
    Diagnose(r.path, "warning: dropped " + Count(f.brokenBytes, "byte") + " in " +
                         Count(f.brokenStretches, "broken stretch", "broken stretches") +
                         " between frames, the first at byte " +
                         std::to_string(r.baseOffset + f.firstBroken));
  }
  if (r.flac && (r.md5 == FlacReader::Md5::kMismatch || r.flacDecodeErrors > 0)) {
    Diagnose(r.path,
             "warning: the FLAC file is damaged (its MD5 signature, or frames that "
             "could not be decoded), and so may the stream be");
  }
}

// Where a track's file goes: the sheet's folder, or the directory that -o names. False (said)
// when -o names no directory.
bool TrackFolder(const SheetInput& sheet, const std::optional<std::string>& output,
                 std::string& folder) {
  folder = sheet.folder;
  if (!output) return true;
  if (platform::KindOfPath(*output) == platform::PathKind::kMissing) {
    Diagnose(*output,
             "no such directory: for a cue sheet's tracks, -o names the directory to write them "
             "in, which must exist (or, with --join, the one file); nothing written");
    return false;
  }
  if (!platform::IsDirectory(*output)) {
    Diagnose(*output,
             "is not a directory: for a cue sheet's tracks, -o names the directory to write "
             "them in (or, with --join, the one file); nothing written");
    return false;
  }
  folder = *output;
  if (!folder.ends_with('/') && !folder.ends_with('\\')) folder += '/';
  return true;
}

// Scans every image of the sheet into `outputs`. False (said) when one cannot be read or an
// output cannot be written.
bool WriteImages(InputFile& in, const SheetInput& sheet, OutputSet& outputs,
                 const std::string& folder, std::size_t joined, std::vector<FileReport>& reports) {
  for (const SheetImage& image : sheet.images) {
    SheetWriter writer(sheet, image, outputs, folder, joined);
    FileReport report;
    const bool read = ScanImage(sheet, image, in, writer, /*convert=*/true, report,
                                [&outputs] { return outputs.Failed(); });
    if (outputs.Failed()) {
      outputs.SayWhy();
      return false;
    }
    if (!read) {
      // Standard output cannot take back what it was given.
      const bool cut = outputs.Size() > 0 && outputs.IsStandardOutput(0) && outputs.Bytes(0) > 0;
      Diagnose(report.path, report.readError +
                                (cut ? "; the stream written is cut short" : "; nothing written"));
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

// The files a sheet's extract reads, which none of its outputs may be.
std::vector<std::string> Inputs(const SheetInput& sheet) {
  std::vector<std::string> inputs = {sheet.path};
  for (const SheetImage& image : sheet.images) inputs.push_back(image.path);
  return inputs;
}

}  // namespace

std::optional<bool> ExtractSheet(InputFile& in, const std::string& path,
                                 const std::optional<std::string>& output, bool force, bool join) {
  SheetInput sheet;
  std::string error;
  switch (ReadSheet(path, sheet, error)) {
    case SheetRead::kNotASheet:
      return std::nullopt;
    case SheetRead::kRefused:
      Diagnose(path, error + (error.ends_with("nothing read") ? "" : "; nothing written"));
      return false;
    case SheetRead::kSheet:
      break;
  }
  const bool toStandardOutput = output == "-";
  join = join || toStandardOutput;
  std::string folder;
  if (!join && !TrackFolder(sheet, output, folder)) return false;

  OutputSet outputs(OutputSet::Wording::kSheet, Inputs(sheet), force);
  std::size_t joined = OutputSet::kNone;
  if (join) {
    joined = toStandardOutput ? outputs.AddStandardOutput()
                              : outputs.Add(output.value_or(JoinedName(path)));
    if (joined == OutputSet::kNone) {
      outputs.SayWhy();
      return false;
    }
  }
  std::vector<FileReport> reports;
  if (!WriteImages(in, sheet, outputs, folder, joined, reports)) return false;
  if (outputs.Size() == 0 || outputs.Bytes(0) == 0) {
    Diagnose(path, "no DTS stream found in any track; nothing written");
    return false;
  }
  if (!outputs.Finish()) {
    outputs.SayWhy();
    return false;
  }
  Diagnose(path, Summary(outputs, reports, join));
  for (const FileReport& r : reports) Warn(r);
  return true;
}

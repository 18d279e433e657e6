#include "extract_sheet.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "file.h"
#include "format.h"
#include "options.h"
#include "platform.h"
#include "problems.h"
#include "sheet_input.h"
#include "track_survey.h"

namespace {

// The outputs of one sheet, kept open across its images and named only once all are whole.
class SheetOutputs {
 public:
  static constexpr std::size_t kMaxOutputs = 100;  // 99 tracks, or one joined

  struct Output {
    std::string name;
    int track = 0;  // 0: the tracks joined
    std::uint64_t frames = 0;
    std::unique_ptr<File> file;
    platform::HiddenFile hidden;
    bool named = false;
  };

  // Room for every output at once, so that what points into them stays good.
  SheetOutputs() { outputs_.reserve(kMaxOutputs); }
  SheetOutputs(const SheetOutputs&) = delete;
  SheetOutputs& operator=(const SheetOutputs&) = delete;
  ~SheetOutputs() { Discard(); }

  // A hidden file beside `name`, to be given that name; nullptr when it cannot be made (then
  // Error() says why). A track's output has a small buffer, so that 99 of them stay within a
  // few MiB; the one of the tracks joined (`track` 0) has File's own of 1 MiB: a 176 MB image
  // joined through 64 KiB writes took a fifth longer than its extract without the sheet.
  Output* Add(const std::string& name, int track) {
    constexpr std::size_t kTrackBuffer = 64 * 1024;
    if (outputs_.size() == kMaxOutputs) {
      subject_ = name;
      error_ = "more outputs than a disc has tracks; nothing written";
      return nullptr;
    }
    Output o{name, track,
             0,    track == 0 ? std::make_unique<File>() : std::make_unique<File>(kTrackBuffer),
             {},   false};
    if (!platform::CreateHidden(name, ".dtscd-", o.hidden)) {
      subject_ = name;
      error_ = "cannot create a file beside it to write into: " +
               platform::ErrorText(platform::LastError()) + "; nothing written";
      return nullptr;
    }
    o.file->Adopt(o.hidden.file);
    outputs_.push_back(std::move(o));
    return &outputs_.back();
  }
  // Standard output, which has no name to give.
  Output* AddStandardOutput() {
    const platform::RawFile raw = platform::DuplicateStandardOutput();
    if (raw == -1) {
      subject_ = "standard output";
      error_ = "cannot write to it: " + platform::ErrorText(platform::LastError());
      return nullptr;
    }
    Output o{"standard output", 0, 0, std::make_unique<File>(), {}, true};
    o.file->Adopt(raw);
    outputs_.push_back(std::move(o));
    return &outputs_.back();
  }

  bool Failed() const {
    if (!error_.empty()) return true;
    for (const Output& o : outputs_) {
      if (o.file->Failed()) return true;
    }
    return false;
  }
  // After Failed(): says which output failed, and why, unless that is said already.
  void SayWhy() {
    for (const Output& o : outputs_) {
      if (error_.empty() && o.file->Failed()) {
        Refuse(o.name,
               "cannot write it: " + platform::ErrorText(o.file->Error()) + "; nothing written");
      }
    }
  }
  const std::string& Subject() const { return subject_; }
  const std::string& Error() const { return error_; }
  std::vector<Output>& All() { return outputs_; }

  // Flushes every output and gives each its name; a name that cannot be given takes back those
  // given before it. False with Subject() and Error() set.
  bool Finish(const SheetInput& sheet, bool force);

  // Closes and removes every output not named, and (`named`) those named too.
  void Discard(bool named = false) {
    for (Output& o : outputs_) {
      o.file->Close();
      platform::ReleaseHidden(o.hidden);
      if (named && o.named && o.track != 0) platform::RemoveFile(o.name);
    }
    outputs_.clear();
  }

 private:
  bool Refuse(const std::string& subject, const std::string& error) {
    subject_ = subject;
    error_ = error;
    return false;
  }
  // An output that would destroy something: the sheet or an image, anything that is not a plain
  // file, or (without -f) an existing file.
  bool MayName(const SheetInput& sheet, const std::string& name, bool force) {
    bool input = platform::SameFile(sheet.path, name);
    for (const SheetImage& image : sheet.images)
      input = input || platform::SameFile(image.path, name);
    if (input) return Refuse(name, "is an input of the sheet; nothing written");
    switch (platform::KindOfPath(name)) {
      case platform::PathKind::kMissing:
        return true;
      case platform::PathKind::kFile:
        return force || Refuse(name, "exists; not replaced (-f replaces it); nothing written");
      case platform::PathKind::kOther:
        return Refuse(name, "exists and is not a plain file; not replaced; nothing written");
    }
    return false;
  }

  std::vector<Output> outputs_;
  std::string subject_;
  std::string error_;
};

bool SheetOutputs::Finish(const SheetInput& sheet, bool force) {
  for (Output& o : outputs_) {
    if (!o.file->Flush()) {
      return Refuse(
          o.name, "cannot write it: " + platform::ErrorText(o.file->Error()) + "; nothing written");
    }
  }
  for (Output& o : outputs_) {
    if (o.named) continue;  // standard output
    if (!MayName(sheet, o.name, force)) return false;
  }
  // All the names are given, or none: a signal waits until the step is done.
  const platform::InterruptsHeld held;
  for (Output& o : outputs_) {
    if (o.named) continue;
    if (!platform::NameHidden(o.hidden, o.name, force)) {
      const int error = platform::LastError();
      const std::string name = o.name;
      Discard(/*named=*/true);
      return Refuse(name, error == EEXIST ? "exists; not replaced (-f replaces it); nothing written"
                                          : "cannot give the written file this name: " +
                                                platform::ErrorText(error) + "; nothing written");
    }
    o.named = true;
  }
  // A file system may report a failed write only at the close (NFS does); the names then go.
  for (Output& o : outputs_) {
    if (!o.file->Close()) {
      const int error = o.file->Error();
      const std::string name = o.name;
      Discard(/*named=*/true);
      return Refuse(name, "cannot write it: " + platform::ErrorText(error) + "; nothing written");
    }
    platform::ReleaseHidden(o.hidden);
  }
  return true;
}

// The frames of one image, each track's to its own output (made at its first frame), or all
// to the one output of the tracks joined.
class SheetWriter : public TrackSurvey {
 public:
  SheetWriter(const SheetInput& sheet, const SheetImage& image, SheetOutputs& outputs,
              const std::string& folder, File* joined)
      : TrackSurvey(sheet.sheet, image.file), outputs_(outputs), folder_(folder), out_(joined) {}

 protected:
  void TrackFrame(std::size_t span, const dts::Frame& frame, bool first) override {
    // A failed write is sticky in its File; only a failure to make an output stops here.
    if (!outputs_.Error().empty()) return;
    if (first && joined_ == nullptr) {
      const cue::Track& track = Sheet().tracks[Spans()[span].track];
      SheetOutputs::Output* o =
          outputs_.Add(folder_ + cue::TrackFileName(track.number, track.title), track.number);
      out_ = o == nullptr ? nullptr : o->file.get();
      frames_ = o == nullptr ? nullptr : &o->frames;
    }
    if (out_ == nullptr) return;
    out_->Write(frame.bytes.data(), frame.bytes.size());
    if (frames_ != nullptr) ++*frames_;
  }

 private:
  SheetOutputs& outputs_;
  const std::string& folder_;
  File* out_;
  File* const joined_ = out_;
  std::uint64_t* frames_ = nullptr;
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
std::string Summary(SheetOutputs& outputs, const std::vector<FileReport>& reports, bool join) {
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
  for (std::size_t i = 0; i < outputs.All().size(); ++i) {
    const SheetOutputs::Output& o = outputs.All()[i];
    summary += (i == 0 ? "" : ", ") + o.name;
    if (!join) summary += " (" + Count(o.frames, "frame") + ")";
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
  if (r.flac && (r.md5 == Md5::kMismatch || r.flacDecodeErrors > 0)) {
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
bool WriteImages(Input& in, const SheetInput& sheet, SheetOutputs& outputs,
                 const std::string& folder, File* joined, std::vector<FileReport>& reports) {
  for (const SheetImage& image : sheet.images) {
    SheetWriter writer(sheet, image, outputs, folder, joined);
    if (in.Open(image.path, ImageAs(sheet, image))) {
      in.Scan(writer, /*convert=*/true, [&outputs] { return outputs.Failed(); });
    }
    FileReport report = in.Report();
    const bool read = report.readable;
    if (outputs.Failed()) {
      outputs.SayWhy();
      Diagnose(outputs.Subject(), outputs.Error());
      return false;
    }
    if (!read) {
      // Standard output cannot take back what it was given.
      const SheetOutputs::Output* first = outputs.All().empty() ? nullptr : &outputs.All().front();
      const bool cut = first != nullptr && first->named && first->file->Position() > 0;
      Diagnose(report.path, report.readError +
                                (cut ? "; the stream written is cut short" : "; nothing written"));
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

}  // namespace

std::optional<bool> ExtractSheet(Input& in, const std::string& path,
                                 const std::optional<std::string>& output, bool force, bool join) {
  SheetInput sheet;
  std::string error;
  switch (ReadSheetFile(path, sheet, error)) {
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

  SheetOutputs outputs;
  File* joined = nullptr;
  if (join) {
    SheetOutputs::Output* o = toStandardOutput ? outputs.AddStandardOutput()
                                               : outputs.Add(output.value_or(JoinedName(path)), 0);
    if (o == nullptr) {
      Diagnose(outputs.Subject(), outputs.Error());
      return false;
    }
    joined = o->file.get();
  }
  std::vector<FileReport> reports;
  if (!WriteImages(in, sheet, outputs, folder, joined, reports)) return false;
  if (outputs.All().empty() || outputs.All().front().file->Position() == 0) {
    Diagnose(path, "no DTS stream found in any track; nothing written");
    return false;
  }
  if (!outputs.Finish(sheet, force)) {
    Diagnose(outputs.Subject(), outputs.Error());
    return false;
  }
  Diagnose(path, Summary(outputs, reports, join));
  for (const FileReport& r : reports) Warn(r);
  return true;
}

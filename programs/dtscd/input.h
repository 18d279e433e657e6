// What the command line names, opened: the one place where dtscd reads the file system. A file
// (or "-", standard input) is opened once and handed to the disc library's examination; a cue
// sheet's text is read and its images looked for beside it.
#pragma once

#include <functional>
#include <string>

#include "examine.h"
#include "file.h"
#include "progress.h"
#include "sheet_input.h"
#include "survey.h"
#include "track_survey.h"

// What a name on the command line turned out to be, once opened.
enum class Opened {
  kUnreadable,    // it cannot be read: Report() says why
  kFile,          // a file, its examination started: Scan() follows
  kSheet,         // a sheet, read; nothing is left open
  kRefusedSheet,  // a sheet that cannot be used: the error says why (its line first)
};

// One input at a time, the run's: its buffers are made once for every file of the run.
class Input {
 public:
  // Opens what the command line names, `path` ("-" is standard input), once, whatever it is (a
  // file, a pipe, a device): a sheet (named .cue or .toc, starting as one: see sheet_input.h) is
  // read whole into `sheet`, or refused with the reason in `error`; anything else is examined
  // from its first bytes, those that told it from a sheet included, as Open() does. So a pipe
  // named .cue is read once, as a sheet or as a stream.
  Opened OpenArgument(const std::string& path, SheetInput& sheet, std::string& error);

  // Opens `path` ("-" is standard input), a file, a pipe or a device alike, and starts examining
  // it `as` told. False when it cannot be read; Report() then says why, and Scan() must not
  // follow.
  bool Open(const std::string& path, const ExamineAs& as = {});

  // After OpenArgument() or Open() of a file read for no sheet beside it: the sheet the file
  // holds of itself, its file 0 the file (see Examiner::OwnCueSheet); null without one.
  const cue::CueSheet* OwnCueSheet() const { return examiner_.OwnCueSheet(); }

  // Scans all of it into `survey` (see Examiner::Scan) and closes it; Report() is then complete.
  void Scan(
      Survey& survey, bool convert, const std::function<bool()>& stop = [] { return false; });
  void Scan(
      TrackSurvey& survey, bool convert, const std::function<bool()>& stop = [] { return false; });

  const FileReport& Report() const { return opened_ ? examiner_.Report() : refused_; }

  // How far the reading has come, for a line of progress: the bytes read so far, of `Size()`
  // (0 where that cannot be told: a pipe).
  std::uint64_t BytesRead() const { return file_.Position(); }
  std::uint64_t Size() const { return size_; }
  // The line of progress of reading the file named `name` (see ProgressLine): "dtscd: NAME:
  // 45%", or the MiB read where the size is not known.
  std::string ProgressText(const std::string& name) const;

 private:
  // Opens the file alone, nothing read yet. False, with Report() saying why, when it cannot be.
  bool OpenFile(const std::string& path, const ExamineAs& as);
  // What the examination cannot read of the file at `path`, open and unread, going forward: a
  // WavPack file's cuesheet tag, at its end, where the file is a regular one (not standard input,
  // a pipe, a device), read there before the samples. Open() and OpenArgument() add it to what
  // they are told.
  ExamineAs AsOpened(const std::string& path);
  // Reads the whole of the sheet whose first bytes are buffered, and closes the file.
  Opened ReadSheet(const std::string& path, SheetInput& sheet, std::string& error);

  // Blocks of 256 KiB, which stay in the CPU's cache between the system's copy and the scan: a
  // check of a 16 MiB file took 1.3 times as long with blocks of 1 MiB, and at 512 MiB the two
  // are alike.
  File file_{256 * 1024};
  Examiner examiner_;
  FileReport refused_;  // of a file that could not even be opened
  bool opened_ = false;
  std::uint64_t size_ = 0;
};

// Scans `in` (opened) into `survey` as Input::Scan does, `stop` (when given) asked after every
// piece as there, and keeps the line of progress of reading `name` up on `progress` meanwhile;
// it is blanked after, so that whatever is printed next starts on a clean line.
template <typename SurveyKind>
void ScanWithProgress(
    Input& in, SurveyKind& survey, ProgressLine& progress, const std::string& name,
    const std::function<bool()>& stop = [] { return false; }, bool convert = true) {
  in.Scan(survey, convert, [&] {
    progress.Update([&] { return in.ProgressText(name); });
    return stop && stop();
  });
  progress.Clear();
}

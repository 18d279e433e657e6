// What a run is given to read, opened: a name of the command line (or a picked file's path) told
// once as a sheet or as a file, its bytes through whatever opens names for the run (the program's
// files, the page's picked ones: InputOpener), and handed to the disc library's examination.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "byte_source.h"
#include "examine.h"
#include "file_report.h"
#include "sheet_input.h"
#include "survey.h"
#include "track_survey.h"

// How a run's names become bytes: one input open at a time, read forward from its first byte.
class InputOpener {
 public:
  InputOpener() = default;
  InputOpener(const InputOpener&) = delete;
  InputOpener& operator=(const InputOpener&) = delete;
  virtual ~InputOpener() = default;

  // Opens what `path` names (for the program "-" is standard input), closing what was open: its
  // bytes, good until Close() or the next Open(); null, with the system's error code in `error`,
  // when it cannot be opened.
  virtual ByteSource* Open(const std::string& path, int& error) = 0;
  // Closes what is open, if anything.
  virtual void Close() = 0;
  // Whether anything stands under `name` (a file, or something that reading tells is none): where
  // a sheet's images are looked for.
  virtual bool IsThere(const std::string& name) = 0;
  // The name by which an image found under `name` is known from then on (on Windows, a name in a
  // code page spelt in UTF-8).
  virtual std::string NameOf(const std::string& name) { return name; }
  // A WavPack file's cuesheet tag, as its text, where the input open at `path` (whose first bytes
  // are in `source`, unread) can be read at its end before its samples are: a regular file.
  // Empty where it cannot, or holds none.
  virtual std::string WavpackTagAtEnd(const std::string& /*path*/, ByteSource& /*source*/) {
    return {};
  }
  // After each piece scanned of the input named `name`: where a line of progress is shown, it is
  // brought up to date. False when the run is to stop there (cancelled).
  virtual bool Progress(const std::string& /*name*/) { return true; }
  // After an input's scan: the line of progress, if any, is blanked.
  virtual void Scanned() {}
};

// What a name turned out to be, once opened.
enum class Opened {
  kUnreadable,    // it cannot be read: Report() says why
  kFile,          // a file, its examination started: Scan() follows
  kSheet,         // a sheet, read; nothing is left open
  kRefusedSheet,  // a sheet that cannot be used: the error says why (its line first)
};

// One input at a time, the run's: its examiner serves file after file, so that its buffers are
// made once.
class RunInput {
 public:
  explicit RunInput(InputOpener& opener) : opener_(opener) {}
  RunInput(const RunInput&) = delete;
  RunInput& operator=(const RunInput&) = delete;

  // Opens what `path` names once, whatever it is (a file, a pipe, a device): a sheet (named .cue
  // or .toc, starting as one: see sheet_input.h) is read whole into `sheet`, or refused with the
  // reason in `error`; anything else is examined from its first bytes, those that told it from a
  // sheet included, as Open() does. So a pipe named .cue is read once, as a sheet or as a stream.
  Opened OpenArgument(const std::string& path, SheetInput& sheet, std::string& error);

  // Opens `path` and starts examining it `as` told. False when it cannot be read; Report() then
  // says why, and Scan() must not follow.
  bool Open(const std::string& path, const ExamineAs& as = {});

  // After OpenArgument() or Open() of a file read for no sheet beside it: the sheet the file
  // holds of itself, its file 0 the file (see Examiner::OwnCueSheet); null without one.
  const cue::CueSheet* OwnCueSheet() const { return examiner_.OwnCueSheet(); }

  // Scans all of it into `survey` (see Examiner::Scan), its progress told as that of `name`, and
  // closes it; Report() is then complete. The scan stops early when the opener says so (a cancel)
  // or `stop`, when given, says true after a piece.
  void Scan(Survey& survey, bool convert, const std::string& name,
            const std::function<bool()>& stop = {});
  void Scan(TrackSurvey& survey, bool convert, const std::string& name,
            const std::function<bool()>& stop = {});

  const FileReport& Report() const { return opened_ ? examiner_.Report() : refused_; }

 private:
  // Opens the input alone, nothing read yet. False, with Report() saying why, when it cannot be.
  bool OpenSource(const std::string& path, const ExamineAs& as);
  // What the examination cannot read of the input at `path`, open and unread, going forward (a
  // WavPack file's cuesheet tag, at its end): Open() and OpenArgument() add it to what they are
  // told.
  ExamineAs AsOpened(const std::string& path);
  // Reads the whole of the sheet whose first bytes are buffered, and closes it.
  Opened ReadSheet(const std::string& path, SheetInput& sheet, std::string& error);
  // The examiner's stop after each piece: the opener's, then `stop`.
  std::function<bool()> StopOf(const std::string& name, const std::function<bool()>& stop);

  InputOpener& opener_;
  ByteSource* source_ = nullptr;
  Examiner examiner_;
  FileReport refused_;  // of a file that could not even be opened
  bool opened_ = false;
};

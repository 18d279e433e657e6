// dtscd check, whoever runs it (the program, the page): what each name gives (its reports), how
// it is printed and counted (CheckReports), and the run's status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "album.h"
#include "file_report.h"
#include "json_writer.h"
#include "run_input.h"
#include "run_printer.h"

// The pause before each track of the album's figures, in seconds, unless a run is told another.
inline constexpr double kTrackPause = 2.0;

// The reports of what `path` names, examined with `input`: one, its tracks those of the sheet it
// holds of itself where it holds one; or, for a sheet, one for each of its images, or that of
// the sheet refused.
std::vector<FileReport> Examine(const std::string& path, RunInput& input);

// A report's status: 0 when it answers the question of its kind yes, 3 when nothing but frames
// that do not come out whole stands in the way, 1 otherwise (see dtscd(1)).
int StatusOf(const FileReport& report);

// The reports of a check, printed as they come, in the order of the files: each one's text (a
// blank line between two) and its object of the JSON document, which `text` and `json` ask for;
// an unreadable file said on standard error as well. Only the figures of the last line are kept.
class CheckReports {
 public:
  // `pause`: the seconds before each track in the album's figures.
  CheckReports(RunPrinter& printer, double pause, bool text, bool json);

  void Take(const FileReport& report);
  // Prints what follows the last report: the album's line after several, the end of the document
  // with the album's figures. The run's status: the worst of its reports' (see WorseStatus).
  int End();

 private:
  RunPrinter& printer_;
  const bool text_;
  const bool json_;
  // The document is one object whatever the count of files, its files in an array and the
  // album's figures beside them, so that a script reads every check the same way.
  JsonWriter document_;
  Album album_;
  std::size_t reports_ = 0;
  int status_;
};

#include "extraction.h"

#include "path_names.h"

void ProgrammeExtraction::Accept(const dts::Frame& frame, bool newProgramme) {
  Survey::Accept(frame, newProgramme);
  if (outputs_.Failed()) return;
  if (newProgramme && !join_ && Facts().programmeCount > 1 && !outputs_.Begin(0, "")) return;
  // What is kept of a frame made in the room: a core frame comes first.
  outputs_.Write(KeptBytes(frame, keep_));
}

std::uint8_t* ProgrammeExtraction::Room(std::size_t bytes) {
  return outputs_.Failed() ? nullptr : outputs_.Room(bytes);
}

void TrackExtraction::TrackFrame(std::size_t span, const dts::Frame& frame, bool first) {
  if (stopped_ || outputs_.Failed()) return;
  if (first && !join_) {
    const TrackSpan& s = Spans()[span];
    const cue::Track& track = Sheet().tracks[s.track];
    const int number = s.hidden ? 0 : track.number;
    const std::string title = s.hidden ? HiddenTrackTitle(Sheet(), File()) : track.title;
    if (!outputs_.Begin(number, folder_ + cue::TrackFileName(number, title))) {
      stopped_ = true;
      return;
    }
  }
  outputs_.Write(KeptBytes(frame, keep_));
}

std::string NumberedName(const std::string& output, std::size_t number) {
  const std::string digits = (number < 10 ? ".0" : ".") + std::to_string(number);
  const std::size_t slash = LastSeparator(output);
  const std::size_t dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
      (slash != std::string::npos && dot == slash + 1)) {
    return output + digits;
  }
  return output.substr(0, dot) + digits + output.substr(dot);
}

std::string JoinedName(const std::string& sheet) {
  return sheet.substr(0, sheet.size() - 4) + ".dts";
}

#include "problem_rules.h"

#include <algorithm>

std::vector<Problem> ProgrammeProblems(const Programme& p) {
  std::vector<Problem> problems;
  if (p.header.sampleRate != 44100) problems.push_back(Problem::kSampleRate);
  if (p.offCdRate) problems.push_back(Problem::kCdRate);
  if (p.Seconds() < kShortestTrackSeconds) problems.push_back(Problem::kShort);
  return problems;
}

std::vector<Problem> TrackProblems(const SheetTrack& track) {
  std::vector<Problem> problems = ProgrammeProblems(track.programme);
  std::erase(problems, Problem::kShort);
  if (track.broken) problems.push_back(Problem::kBrokenFrames);
  if (IsShortTrack(track)) problems.push_back(Problem::kShort);
  return problems;
}

bool IsShortTrack(const SheetTrack& track) {
  // A pregap has no shortest length: the hidden track is in track 1's.
  return !track.Hidden() && SheetSeconds(track) < kShortestTrackSeconds;
}

bool IsCdFormat(const WaveFormat& format) {
  return format.formatTag == 1 && format.channels == 2 && format.sampleRate == 44100 &&
         format.bitsPerSample == 16;
}

namespace {

// Whatever else a FLAC or WavPack file's samples show, they may not be the ones that were ripped.
void AddDamaged(FileReport& r) {
  if (r.Decoded() && (r.md5 == Md5::kMismatch || r.decodeErrors > 0)) {
    r.problems.push_back(Problem::kDamaged);
  }
}

// In the CD's carriage, a first frame inside a word was wrapped with bytes before it: the frames
// sit off the 14-bit words where a receiver looks.
bool WrappedAfterBytes(const FileReport& r) {
  return *r.form == dts::Form::k14le && r.facts.firstBit != 0;
}

// Some programme is not at the CD's 44100 Hz.
bool OtherRate(const StreamFacts& f) {
  return f.first.sampleRate != 44100 ||
         std::any_of(f.programmes.begin(), f.programmes.end(),
                     [](const Programme& p) { return p.header.sampleRate != 44100; });
}

// Some programme plays under the shortest track a CD may hold; of a cue sheet's image, some
// track with a stream is that short by the sheet.
bool ShortProgramme(const FileReport& r) {
  const StreamFacts& f = r.facts;
  if (!r.tracks.empty()) {
    return std::any_of(r.tracks.begin(), r.tracks.end(), [](const SheetTrack& t) {
      return t.programme.frames > 0 && IsShortTrack(t);
    });
  }
  return f.programmes.empty() ||
         std::any_of(f.programmes.begin(), f.programmes.end(),
                     [](const Programme& p) { return p.Seconds() < kShortestTrackSeconds; });
}

// wavunwrap's output can be decoded only where the frame starts on a whole byte of it, and at
// all only where the stream's words are the samples' own (an even byte of the data).
bool OffGrid(const FileReport& r) {
  return *r.form == dts::Form::k14le &&
         (r.facts.firstOffset % 2 != 0 || r.UnwrappedJunkBits() % 8 != 0);
}

// A cue sheet's image whose first frame stands exactly at its track's index: the track starts
// there, not at the image's first sample (a data track, or a pause, may stand before it).
bool FirstFrameAtItsIndex(const FileReport& r) {
  const auto first = std::find_if(r.tracks.begin(), r.tracks.end(),
                                  [](const SheetTrack& t) { return t.programme.frames > 0; });
  return first != r.tracks.end() && first->programme.offset == first->start &&
         first->programme.bit == 0;
}

// A rip's first frame off its first sample plays all the same, and extract gives it exactly:
// only wavunwrap would not, which a note says. (Bytes wrapped before the stream are
// leading_bytes, not an offset: the caller leaves those out.)
void FindNotes(FileReport& r) {
  const StreamFacts& f = r.facts;
  if ((f.firstOffset == 0 && f.firstBit == 0) || FirstFrameAtItsIndex(r)) return;
  r.notes.push_back(Problem::kOffset);
  if (OffGrid(r)) r.notes.push_back(Problem::kOffGrid);
}

// The end of the file cuts frames off. Frames that libFLAC could not decode are damage
// (damaged), though they leave the file short of its STREAMINFO's samples.
bool Truncated(const FileReport& r) {
  const bool undecoded = r.Decoded() && r.decodeErrors > 0;
  return r.facts.cutFrame || (r.missingBytes > 0 && !undecoded);
}

// The problems of a file in which no stream was found.
void AddWithoutStream(FileReport& r) {
  // A rip cut short before its first sample holds nothing to look for a stream in.
  if (r.missingBytes == 0 || r.facts.scannedBytes > 0) r.problems.push_back(Problem::kNoStream);
  if (r.wave.value_or(false) && !IsCdFormat(r.format)) r.problems.push_back(Problem::kWaveFormat);
  if (Truncated(r)) r.problems.push_back(Problem::kTruncated);
}

}  // namespace

void FindProblems(FileReport& r) {
  r.problems.clear();
  r.notes.clear();
  auto add = [&r](Problem p) { r.problems.push_back(p); };
  if (!r.readable) {
    add(Problem::kUnreadable);
    return;
  }
  AddDamaged(r);
  const bool wave = r.wave.value_or(false);
  if (!r.Found()) {
    AddWithoutStream(r);
    return;
  }
  const StreamFacts& f = r.facts;
  if (OtherRate(f)) add(Problem::kSampleRate);
  if (f.offCdRate) add(Problem::kCdRate);
  if (!wave && r.FormName() != "16be") add(Problem::kStreamForm);
  const bool wrappedAfterBytes = wave && WrappedAfterBytes(r);
  if (wave ? wrappedAfterBytes : f.bytesBefore > 0) add(Problem::kLeadingBytes);
  if (wave && *r.form != dts::Form::k14le) add(Problem::kWaveCarriage);
  if (wave && !IsCdFormat(r.format)) add(Problem::kWaveFormat);
  if (wave && !wrappedAfterBytes) FindNotes(r);
  if (f.brokenStretches > 0) add(Problem::kBrokenFrames);
  if (ShortProgramme(r)) add(Problem::kShort);
  if (Truncated(r)) add(Problem::kTruncated);
}

void FindSheetProblems(std::vector<FileReport>& images) {
  const bool anyStream =
      std::any_of(images.begin(), images.end(), [](const FileReport& r) { return r.Found(); });
  if (!anyStream) return;
  for (FileReport& r : images) {
    if (r.readable && !r.Found() && !r.tracks.empty()) std::erase(r.problems, Problem::kNoStream);
  }
}

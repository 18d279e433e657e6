#include "problems.h"

#include <algorithm>

#include "foreign_format.h"
#include "format.h"
#include "problem_rules.h"

std::string_view ProblemCode(Problem problem) {
  switch (problem) {
    case Problem::kUnreadable:
      return "unreadable";
    case Problem::kNoStream:
      return "no_stream";
    case Problem::kSampleRate:
      return "sample_rate";
    case Problem::kCdRate:
      return "cd_rate";
    case Problem::kStreamForm:
      return "stream_form";
    case Problem::kLeadingBytes:
      return "leading_bytes";
    case Problem::kWaveCarriage:
      return "wave_carriage";
    case Problem::kWaveFormat:
      return "wave_format";
    case Problem::kOffset:
      return "offset";
    case Problem::kOffGrid:
      return "off_grid";
    case Problem::kBrokenFrames:
      return "broken_frames";
    case Problem::kShort:
      return "short";
    case Problem::kDamaged:
      return "damaged";
    case Problem::kTruncated:
      return "truncated";
  }
  return "unknown";
}

namespace {

// What plays too short: the file, of several programmes the first that does, or of a cue sheet's
// tracks the first that the sheet makes so.
std::string ShortWhat(const FileReport& r) {
  for (const SheetTrack& t : r.tracks) {
    if (t.programme.frames == 0 || !IsShortTrack(t)) continue;
    return "track " + std::to_string(t.number) + " is, by its cue sheet, " +
           Fixed(SheetSeconds(t), 3);
  }
  const std::vector<Programme>& programmes = r.facts.programmes;
  if (programmes.size() > 1) {
    for (std::size_t i = 0; i < programmes.size(); ++i) {
      if (programmes[i].Seconds() >= kShortestTrackSeconds) continue;
      // (A literal of 16 bytes or more stays whole in the program, where lintian reads it.)
      return "programme number " + std::to_string(i + 1) + " plays " +
             Fixed(programmes[i].Seconds(), 3);
    }
  }
  return "it plays " + Fixed(r.Seconds(), 3);
}

// What is wrong with a FLAC or WavPack file whose samples are not those encoded.
std::string DamagedAdvice(const FileReport& r) {
  std::string what = r.md5 == Md5::kMismatch
                         ? "the samples decoded do not match the MD5 signature it carries"
                         : "";
  if (r.decodeErrors > 0) {
    if (!what.empty()) what += ", and ";
    what +=
        Count(r.decodeErrors, r.flac ? "FLAC frame" : "WavPack block") + " could not be decoded";
  }
  return what +
         ": the file is not what was encoded (damaged in a copy or on a disk); copy it again, or "
         "encode it again from the rip.";
}

// The end of the advice on a stream carried the wrong way: it is taken out and wrapped again,
// unless the stream itself is one that no wrapping makes play (its rate), which is said first.
std::string Rewrap(const FileReport& r, const std::string& how) {
  const bool encodeAgain =
      std::find(r.problems.begin(), r.problems.end(), Problem::kSampleRate) != r.problems.end() ||
      std::find(r.problems.begin(), r.problems.end(), Problem::kCdRate) != r.problems.end();
  if (encodeAgain) {
    return " takes the stream out, but it must be encoded again (see above) before wavwrap can "
           "make a file of it that plays.";
  }
  return " takes the stream out, and wavwrap wraps it again" + how + ".";
}

// A file's name as a command's word: one that starts with - (standard input aside) would be
// taken for an option.
std::string ProbeName(const std::string& name) {
  return name != "-" && name.starts_with('-') ? "./" + name : name;
}

// The part of a rip's file that declares how many bytes of samples it holds.
std::string DeclaringPart(const FileReport& r) {
  if (r.flac) return "STREAMINFO";
  if (r.wavpack) return "WavPack header";
  return r.aiff ? "COMM chunk" : "data chunk";
}

}  // namespace

std::string ForeignFormatWords(const formats::ForeignFormat& format,
                               const std::vector<std::string>& command) {
  std::string words = "its format is " + std::string(format.name) + ", which dtscd does not read";
  if (format.mayHoldDts) {
    return words + "; it may hold a DTS track: copy the track out (" +
           formats::CommandLine(command) + ": its first audio track; " +
           formats::CommandLine({"ffprobe", ProbeName(command[2])}) + " lists them all)";
  }
  // No DTS stream comes through lossy coding: a rip in it cannot give one back.
  if (format.kind == formats::Kind::kOggOpus || format.kind == formats::Kind::kOggVorbis ||
      format.kind == formats::Kind::kWebm) {
    words += ", and lossy: no DTS stream comes through it whole";
  }
  return words + ": decode it to a WAVE file (" + formats::CommandLine(command) + ")";
}

namespace {

// Why the last frame is cut short by the end of the file, as far as the file's kind tells.
std::string CutFrameWhy(const FileReport& r) {
  if (!r.wave.value_or(false)) {
    return "the end of the file cuts the last frame short (an interrupted copy)";
  }
  if (*r.form == dts::Form::k14le && r.facts.firstBit != 0) {
    // A stream wrapped after bytes that are no multiple of 7 ends inside a 14-bit word.
    return "the last frame is cut short: wrapped after bytes before it, the stream's last bits "
           "filled no whole 14-bit word, and were left out";
  }
  return "the last frame runs on past the end of the file (a rip with a read offset leaves the "
         "disc's last samples out, or a track's file leaves them to the next track's; so does "
         "a copy cut short)";
}

}  // namespace

std::string CutShortWarning(const FileReport& r) {
  if (r.missingBytes > 0) {
    return "warning: the file holds " + Count(r.missingBytes, "byte") + " less than its " +
           DeclaringPart(r) +
           " declares (cut short, as by an interrupted copy or rip): the stream written stops "
           "where the file does";
  }
  if (r.facts.cutFrame) return "warning: " + CutFrameWhy(r) + ": that frame is left out";
  return "";
}

namespace {

// `extract`: the command that extracts the file, quoted.
std::string TruncatedAdvice(const FileReport& r, const std::string& extract) {
  const std::string part =
      r.flac || r.wavpack || r.aiff ? "its " + DeclaringPart(r) : "the data chunk";
  if (r.missingBytes > 0 && r.facts.scannedBytes == 0) {
    return part + " declares " + Count(r.missingBytes, "byte") +
           " of samples, and the file ends before the first of them: it was cut short (an "
           "interrupted copy or rip); copy or rip it again.";
  }
  if (r.missingBytes > 0) {
    return part + " declares " + Count(r.missingBytes, "byte") +
           " more than the file holds: the file was cut short (an interrupted copy or rip); "
           "copy or rip it again, or " +
           extract + " to keep the whole frames it holds.";
  }
  if (!r.wave.value_or(false)) {
    return "the last frame is cut short by the end of the file: the file was cut short (an "
           "interrupted copy); copy it again, or " +
           extract + " to keep the whole frames.";
  }
  if (*r.form == dts::Form::k14le && r.facts.firstBit != 0) {
    return CutFrameWhy(r) + "; " + extract +
           " gives the whole frames, which wavwrap wraps again the right way.";
  }
  return CutFrameWhy(r) +
         ": rip it again with the read offset corrected, reading into the "
         "lead-out, or " +
         extract + " to keep the whole frames.";
}

// A raw image read in the byte order its sheet says, which shows the CD's carriage swapped: the
// samples are in the other order (toc2cue writes BINARY over cdrdao's big-endian images). The
// stream is read all the same; what is wrong is the sheet. Empty for any other carriage.
std::string SheetByteOrderAdvice(const FileReport& r) {
  if (!r.rawImage || !r.form || *r.form != dts::Form::k14be) return "";
  const char* const said = r.rawBigEndian ? "MOTOROLA (big-endian)" : "BINARY (little-endian)";
  const char* const are = r.rawBigEndian ? "little-endian" : "big-endian";
  const char* const right = r.rawBigEndian ? "BINARY" : "MOTOROLA";
  return std::string("the samples are ") + are + ", where the sheet says " + said +
         " (toc2cue writes BINARY over cdrdao's big-endian images): they are read right, but "
         "burned as the sheet says they will not play from a CD; make the sheet's FILE line say " +
         right + ", and each track plays as it is.";
}

// A sheet refused: for a line of it, or as a whole.
std::string SheetRefusedAdvice(const FileReport& r) {
  if (r.readError.starts_with("line ")) {
    return "the cue sheet cannot be used (" + r.readError +
           "): mend the sheet at that line (for a missing image, put it beside the sheet).";
  }
  return "the cue sheet cannot be used (" + r.readError +
         "): check that it is the sheet, and mend it.";
}

// What to do with a FLAC or WavPack file that this build has no library for: decode it with
// the format's own tool, which writes the WAVE file beside it.
std::string MissingReaderAdvice(const FileReport& r) {
  const std::vector<std::string> decode = r.flac ? std::vector<std::string>{"flac", "-d", r.path}
                                                 : std::vector<std::string>{"wvunpack", r.path};
  std::string text = "this build of dtscd reads no ";
  text += r.flac ? "FLAC files (it was built without libFLAC)"
                 : "WavPack files (it was built without libwavpack)";
  text += ": decode it to a WAVE file first (" + formats::CommandLine(decode) + "), and check ";
  return text + formats::FfmpegDecodeCommand(r.path).back() + ".";
}

// A format that dtscd does not read: what ForeignFormatWords says, and the file to take then.
std::string ForeignAdvice(const FileReport& r) {
  const std::string& output = r.foreignCommand.back();
  // An image of a sheet is checked through the sheet, once it names the file made of it.
  if (!r.sheet.empty()) {
    return r.readError + ", and name that file in line " + std::to_string(r.sheetLine) + " of " +
           r.sheet + " (its FILE command) in its place.";
  }
  return r.readError + ", and check " + output + ".";
}

std::string UnreadableAdvice(const FileReport& r) {
  // A sheet refused for a line of it was read well enough: its line is what to mend.
  if (!r.sheet.empty() && r.sheet == r.path) return SheetRefusedAdvice(r);
  if (r.readerMissing) return MissingReaderAdvice(r);
  return "the file cannot be read (" + r.readError +
         "): check its name and permissions, or rip or copy it again.";
}

// `extract`: the command that extracts the file, quoted.
std::string WaveFormatAdvice(const FileReport& r, const std::string& extract) {
  std::string text = "the format record says " + FormatRecord(r.format) +
                     ", not PCM, 2 channels, 44100 Hz, 16 bits: ";
  if (r.format.formatTag == kDtsFormatTag) {
    text +=
        "a stream put into a WAVE file as it is (as 'ffmpeg -c copy' writes one), not "
        "wrapped in CD samples: ";
  }
  text += "it will not play from a CD";
  return text + (r.Found() ? "; " + extract + Rewrap(r, "") : ".");
}

}  // namespace

std::string ProblemAdvice(Problem problem, const FileReport& r) {
  const StreamFacts& f = r.facts;
  // An image of a cue sheet is extracted through its sheet, a track at a time.
  const std::string extract = "'dtscd extract " + (r.sheet.empty() ? r.path : r.sheet) + "'";
  const std::string form(r.FormName());
  switch (problem) {
    case Problem::kUnreadable:
      return UnreadableAdvice(r);
    case Problem::kNoStream:
      if (r.foreign) return ForeignAdvice(r);
      return "no DTS stream in it (ordinary audio or other data): there is nothing to burn or to "
             "extract; check that it is the right file.";
    case Problem::kSampleRate:
      return "the stream is sampled at " + std::to_string(f.first.sampleRate) +
             " Hz; a CD carries 44100 Hz only: encode the source again at 44100 Hz (ffmpeg: -ar "
             "44100 -b:a 1234800).";
    case Problem::kCdRate: {
      // The figures of the first programme off the rate, not of the file's first frame.
      const Programme* off = nullptr;
      for (const Programme& p : f.programmes) {
        if (p.offCdRate) {
          off = &p;
          break;
        }
      }
      const dts::CoreHeader& h = off != nullptr ? off->header : f.first;
      const int samples = h.SamplesPerFrame();
      const double kbps =
          h.sampleRate > 0 ? 8.0 * h.frameBytes * h.sampleRate / samples / 1000 : r.Kbps();
      return "frames of " + std::to_string(samples) + " samples take " +
             Count(h.frameBytes, "byte") + " (" + Fixed(kbps, 1) +
             " kbit/s), where the CD's 14-bit carriage moves " + std::to_string(samples * 7 / 2) +
             " (1234.8 kbit/s): burned, a receiver loses most frames; encode the source again at "
             "1234.8 kbit/s (ffmpeg: -ar 44100 -b:a 1234800).";
    }
    case Problem::kStreamForm:
      return "the stream is in the " + form +
             " form, not 16be: wavwrap would wrap it into noise; " + extract +
             " writes it in 16be, which wavwrap takes.";
    case Problem::kLeadingBytes:
      if (r.wave.value_or(false)) {
        return "the stream was wrapped with " + Count(r.UnwrappedJunkBits() / 8, "byte") +
               " before its first frame (a tag, say): its frames sit off the carriage's 14-bit "
               "words, where no receiver finds them; " +
               extract + " gives the clean stream, which wavwrap wraps again the right way.";
      }
      return Count(f.bytesBefore, "byte") +
             " stand before the first frame: wavwrap would wrap them too, and the frames would "
             "land off the carriage's 14-bit words (unless the bytes are a multiple of 7), where "
             "no receiver finds them; " +
             extract + " gives the frames alone.";
    case Problem::kWaveCarriage:
      if (std::string order = SheetByteOrderAdvice(r); !order.empty()) return order;
      return "the samples carry the stream in the " + form +
             " form, not 14le: it will not play from a CD; " + extract +
             Rewrap(r, " the right way");
    case Problem::kWaveFormat:
      return WaveFormatAdvice(r, extract);
    case Problem::kOffset: {
      // One cause, one sentence: where the stream starts, and what that means for wavunwrap.
      const bool offGrid =
          std::find(r.notes.begin(), r.notes.end(), Problem::kOffGrid) != r.notes.end();
      std::string text = "the first frame is " + Count(r.FirstFrameSample(), "sample") +
                         " in (byte " + std::to_string(f.firstOffset) +
                         " of the data: a drive's read offset, or silence before the stream): ";
      // Only the CD's own carriage is what wavunwrap takes apart; any other is noise to it.
      if (*r.form == dts::Form::k14le) {
        text += offGrid ? "wavunwrap's output would not decode; "
                        : "wavunwrap's output would start with " +
                              Count((r.UnwrappedJunkBits() + 7) / 8, "byte") + " of junk; ";
      }
      return text + "extract instead: " + extract + " gives the stream exactly.";
    }
    case Problem::kOffGrid:
      return "the first frame starts at an odd sample, or inside one: wavunwrap's output would "
             "not decode; extract instead: " +
             extract + " gives the stream exactly.";
    case Problem::kBrokenFrames:
      return Count(f.brokenStretches, "broken stretch", "broken stretches") + " (" +
             Count(f.brokenBytes, "byte") + ", the first at byte " +
             std::to_string(r.baseOffset + f.firstBroken) +
             ") where the sync or the size of a frame is broken: playing drops out there; make "
             "or rip the file again (a secure rip), or " +
             extract + " to keep only the whole frames.";
    case Problem::kShort:
      return ShortWhat(r) +
             " s, under the 4 seconds of the shortest track a CD may hold: a burning program "
             "refuses it; join it to the next track.";
    case Problem::kDamaged:
      return DamagedAdvice(r);
    case Problem::kTruncated:
      return TruncatedAdvice(r, extract);
  }
  return "";
}

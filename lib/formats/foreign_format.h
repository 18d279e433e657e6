// Names a file's format from its first bytes when it is none that dtscd reads, with the ffmpeg
// command that makes it one: lossless audio formats and Ogg are decoded to WAVE (a DTS-CD rip in
// them gives its stream back from the WAVE file), and containers that may hold a DTS track
// (Matroska, MPEG-TS and M2TS, MP4) have it copied out. Pure: bytes in, a name out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// How many first bytes NameForeignFormat() looks at at most: enough for an ID3v2 tag of some
// size before the format's own header, and for five MPEG transport packets.
inline constexpr std::size_t kBytesToName = 4096;

enum class Kind {
  kTta,        // TTA (True Audio): "TTA1"
  kApe,        // Monkey's Audio: "MAC "
  kM4a,        // an MP4 file of the audio brands (M4A, M4B): ALAC or AAC
  kMp4,        // MP4 or QuickTime of any other brand: a movie, which may hold a DTS track
  kOggOpus,    // Ogg of Opus
  kOggFlac,    // Ogg of FLAC
  kOggVorbis,  // Ogg of Vorbis
  kOgg,        // Ogg of something else (Speex, Theora, ...)
  kMatroska,   // Matroska (.mkv, .mka): may hold a DTS track
  kWebm,       // WebM: Matroska of Opus or Vorbis only, never DTS
  kMpegTs,     // MPEG transport stream, 188-byte packets: may hold a DTS track
  kM2ts,       // Blu-ray's transport stream, 192-byte packets: may hold a DTS track
};

struct ForeignFormat {
  Kind kind;
  std::string_view name;  // "Monkey's Audio (APE)", "Matroska", ...: for a report
  // Whether it is a container that may hold a DTS track, to be copied out as it is; otherwise
  // audio to be decoded to WAVE.
  bool mayHoldDts;
};

// The format whose first bytes `head` holds (at most kBytesToName are looked at; fewer may do),
// an ID3v2 tag before it passed over; nothing for a file of any other kind (WAVE, FLAC, a DTS
// stream, raw samples), or one whose first bytes are too few to tell.
std::optional<ForeignFormat> NameForeignFormat(std::span<const std::uint8_t> head);

// The ffmpeg command, as its words, that turns the file at `path` into one dtscd reads, the
// output named after it in the same folder: `ffmpeg -i x.ape x.wav`, or for a container
// `ffmpeg -i x.mkv -map 0:a:0 -c copy x.dts` (its first audio track; `ffprobe x.mkv` lists the
// others). Of standard input ("-"), the output is audio.wav or track.dts in the current folder;
// an output whose name starts with - is written ./-x.wav, lest ffmpeg take it for an option.
std::vector<std::string> FfmpegCommand(const ForeignFormat& format, std::string_view path);

// The ffmpeg command that decodes any audio file at `path` to a WAVE file beside it:
// `ffmpeg -i x.aifc x.wav` (what FfmpegCommand gives of audio).
std::vector<std::string> FfmpegDecodeCommand(std::string_view path);

// The words as one line to type into a POSIX shell: a word holding anything but letters,
// digits and . _ - + / : , @ = % is put in single quotes (each ' in it written '\'').
std::string CommandLine(const std::vector<std::string>& words);

}  // namespace formats

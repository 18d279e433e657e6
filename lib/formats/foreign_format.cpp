#include "foreign_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace formats {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool StartsWith(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

std::uint32_t Be32(Bytes b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

constexpr ForeignFormat Format(Kind kind) {
  switch (kind) {
    case Kind::kTta:
      return {kind, "TTA (True Audio)", false};
    case Kind::kApe:
      return {kind, "Monkey's Audio (APE)", false};
    case Kind::kM4a:
      return {kind, "M4A (ALAC or AAC in MP4)", false};
    case Kind::kMp4:
      return {kind, "MP4", true};
    case Kind::kOggOpus:
      return {kind, "Opus (in Ogg)", false};
    case Kind::kOggFlac:
      return {kind, "FLAC in Ogg", false};
    case Kind::kOggVorbis:
      return {kind, "Ogg Vorbis", false};
    case Kind::kOgg:
      return {kind, "Ogg", false};
    case Kind::kMatroska:
      return {kind, "Matroska", true};
    case Kind::kWebm:
      return {kind, "WebM", false};
    case Kind::kMpegTs:
      return {kind, "MPEG transport stream", true};
    case Kind::kM2ts:
      return {kind, "M2TS (Blu-ray transport stream)", true};
  }
  return {kind, "", false};
}

// Where the file's own bytes start after an ID3v2 tag (10 bytes of header, a size in four
// 7-bit bytes, a footer of 10 where the flags say), or 0 without one.
std::size_t AfterId3(Bytes head) {
  if (!StartsWith(head, "ID3") || head.size() < 10) return 0;
  std::size_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (head[i] >= 0x80) return 0;
    size = size << 7 | head[i];
  }
  return 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
}

// The codec of the first packet of an Ogg stream's first page.
Kind OggKind(Bytes head) {
  if (head.size() < 27) return Kind::kOgg;
  const std::size_t segments = head[26];
  const std::size_t packet = 27 + segments;
  if (head.size() < packet) return Kind::kOgg;
  const Bytes first = head.subspan(packet);
  if (StartsWith(first, "OpusHead")) return Kind::kOggOpus;
  if (StartsWith(first,
                 "\x7F"
                 "FLAC"))
    return Kind::kOggFlac;
  if (StartsWith(first, "\x01vorbis")) return Kind::kOggVorbis;
  return Kind::kOgg;
}

// An EBML variable-length number at `at`: its length from the first byte's leading zeros, the
// marker bit kept for an element's identifier, dropped for a size. False past the bytes.
bool Vint(Bytes bytes, std::size_t& at, bool keepMarker, std::uint64_t& value) {
  if (at >= bytes.size() || bytes[at] == 0) return false;
  std::size_t length = 1;
  while ((bytes[at] & (0x80 >> (length - 1))) == 0) ++length;
  if (at + length > bytes.size()) return false;
  value = keepMarker ? bytes[at] : bytes[at] & (0xFFu >> length);
  for (std::size_t i = 1; i < length; ++i) value = value << 8 | bytes[at + i];
  at += length;
  return true;
}

// Matroska or WebM, by the DocType of the EBML header.
Kind EbmlKind(Bytes head) {
  std::size_t at = 0;
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  if (!Vint(head, at, true, id) || !Vint(head, at, false, size)) return Kind::kMatroska;
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), at + size));
  while (at < end) {
    if (!Vint(head, at, true, id) || !Vint(head, at, false, size) || size > end - at) break;
    if (id == 0x4282) {
      const std::string_view docType(reinterpret_cast<const char*>(head.data() + at),
                                     static_cast<std::size_t>(size));
      return docType.starts_with("webm") ? Kind::kWebm : Kind::kMatroska;
    }
    at += static_cast<std::size_t>(size);
  }
  return Kind::kMatroska;
}

// Sync bytes 0x47 at `first` and every `stride` bytes after it: five packets, or every packet
// of a smaller file, at least two.
bool TransportPackets(Bytes head, std::size_t first, std::size_t stride) {
  std::size_t packets = 0;
  for (std::size_t at = first; at < head.size() && packets < 5; at += stride, ++packets) {
    if (head[at] != 0x47) return false;
  }
  return packets >= 2;
}

}  // namespace

std::optional<ForeignFormat> NameForeignFormat(std::span<const std::uint8_t> head) {
  head = head.first(std::min(head.size(), kBytesToName));
  const std::size_t start = AfterId3(head);
  const Bytes own = head.subspan(std::min(start, head.size()));
  if (StartsWith(own, "TTA1")) return Format(Kind::kTta);
  if (StartsWith(own, "MAC ")) return Format(Kind::kApe);
  if (start != 0) return std::nullopt;  // containers carry no ID3v2 tag before them
  if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0 && Be32(head) >= 12) {
    const Bytes brand = head.subspan(8, 4);
    const bool audio = StartsWith(brand, "M4A ") || StartsWith(brand, "M4B ");
    return Format(audio ? Kind::kM4a : Kind::kMp4);
  }
  if (StartsWith(head, "OggS")) return Format(OggKind(head));
  if (StartsWith(head, "\x1A\x45\xDF\xA3")) return Format(EbmlKind(head));
  if (TransportPackets(head, 0, 188)) return Format(Kind::kMpegTs);
  if (TransportPackets(head, 4, 192)) return Format(Kind::kM2ts);
  return std::nullopt;
}

namespace {

// The words of ffmpeg's command on the file at `path`: its first audio track copied out as it is
// (`copyTrack`), or its audio decoded to WAVE.
std::vector<std::string> Command(bool copyTrack, std::string_view path) {
  // Standard input has no name to give the output one.
  if (path == "-") {
    if (copyTrack) return {"ffmpeg", "-i", "-", "-map", "0:a:0", "-c", "copy", "track.dts"};
    return {"ffmpeg", "-i", "-", "audio.wav"};
  }
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot that starts the name (".ape") begins no extension.
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const bool extension = dot != std::string_view::npos && dot > nameStart;
  const std::string stem(extension ? path.substr(0, dot) : path);
  std::string output = stem + (copyTrack ? ".dts" : ".wav");
  // A file misnamed with the extension of the output would be its own output.
  if (output == path) output = stem + (copyTrack ? "-track.dts" : "-decoded.wav");
  // A name that starts with - would be taken for an option.
  if (output.starts_with('-')) output = "./" + output;
  if (copyTrack) {
    return {"ffmpeg", "-i", std::string(path), "-map", "0:a:0", "-c", "copy", output};
  }
  return {"ffmpeg", "-i", std::string(path), output};
}

}  // namespace

std::vector<std::string> FfmpegCommand(const ForeignFormat& format, std::string_view path) {
  return Command(format.mayHoldDts, path);
}

std::vector<std::string> FfmpegDecodeCommand(std::string_view path) { return Command(false, path); }

std::string CommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("._-+/:,@=%").find(c) != std::string_view::npos;
    });
    if (plain) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace formats

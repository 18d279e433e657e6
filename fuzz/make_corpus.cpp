// Writes the fuzzers' seed corpora: crafted WAVE files in every layout that wavunwrap must open or
// refuse, with sizes at their edges (0, odd, 0xFFFFFFFF, past the end of the file), streams of
// the lengths where the carriage changes step, DTS headers and streams (every field at its
// limits, all four forms, frames cut off, off the word grid, lost and found again, with extension
// substreams and without a core, made to cost the search all they can), cue sheets as rippers
// write them and with the mistakes a parser must name, cdrdao's .toc files likewise, and DTS
// frames in IEC 61937 bursts.
//
//   make_corpus <corpus folder>           writes them (over files of the same names)
//   make_corpus --check <corpus folder>   exits 1 unless every one is there with these bytes
//
// Other files in the folders (inputs kept from findings) are left alone.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dts_frames.h"
#include "test_files.h"

namespace {

struct Seed {
  std::string folder;  // the fuzzer's name
  std::string name;
  Bytes bytes;
};

Bytes Fmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  const auto align = static_cast<std::uint16_t>(channels * bits / 8);
  return Cat({Le16(1), Le16(channels), Le32(rate), Le32(rate * align), Le16(align), Le16(bits)});
}

// Little-endian samples that carry a stream, `count` bytes of them.
Bytes SampleBytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes;
  for (std::uint16_t s : ReferenceSamples(RandomBytes(count, seed))) {
    const Bytes le = Le16(s);
    bytes.insert(bytes.end(), le.begin(), le.end());
  }
  bytes.resize(count);
  return bytes;
}

Bytes Riff(const Bytes& body) { return Chunk("RIFF", Cat({Ascii("WAVE"), body})); }
Bytes RiffSized(std::uint32_t size, const Bytes& body) {
  return ChunkWithSize("RIFF", size, Cat({Ascii("WAVE"), body}));
}

std::vector<Seed> WaveFiles() {
  const Bytes fmt16 = Fmt(2, 44100, 16);
  const Bytes fmt18 = Cat({fmt16, Le16(18)});
  const Bytes fmt40 = Cat({Fmt(6, 48000, 24), Le16(22), Le16(24), Le32(0x3F),
                           RandomBytes(16, 40)});  // WAVE_FORMAT_EXTENSIBLE
  const Bytes data = SampleBytes(28, 1);
  const Bytes fmtChunk = Chunk("fmt ", fmt16);
  const Bytes dataChunk = Chunk("data", data);
  const Bytes list = Chunk("LIST", Cat({Ascii("INFO"), Chunk("INAM", Cat({Ascii("Title"), {0}})),
                                        Chunk("IART", Ascii("Someone"))}));
  const Bytes id3 =
      Chunk("id3 ", Cat({Ascii("ID3"), Bytes{4, 0, 0, 0, 0, 0, 9}, RandomBytes(9, 3)}));

  const std::vector<std::pair<std::string, Bytes>> files = {
      // Layouts that open.
      {"as-wavwrap-writes-it.wav", Riff(Cat({Chunk("fmt ", fmt18), dataChunk}))},
      {"fmt-16.wav", Riff(Cat({fmtChunk, dataChunk}))},
      {"fmt-18.wav", Riff(Cat({Chunk("fmt ", fmt18), dataChunk}))},
      {"fmt-40-extensible.wav", Riff(Cat({Chunk("fmt ", fmt40), dataChunk}))},
      {"fmt-odd-17-with-pad.wav", Riff(Cat({Chunk("fmt ", Cat({fmt16, Bytes{7}})), dataChunk}))},
      {"fmt-size-0.wav", Riff(Cat({Chunk("fmt ", {}), dataChunk}))},
      {"mono-8-bit.wav", Riff(Cat({Chunk("fmt ", Fmt(1, 22050, 8)), Chunk("data", {1, 2, 3})}))},
      {"list-between-fmt-and-data.wav", Riff(Cat({fmtChunk, list, dataChunk}))},
      {"odd-chunk-with-pad-before-fmt.wav",
       Riff(Cat({Chunk("JUNK", {9, 9, 9}), fmtChunk, dataChunk}))},
      {"chunk-size-0-before-fmt.wav", Riff(Cat({Chunk("JUNK", {}), fmtChunk, dataChunk}))},
      {"list-holding-a-data-chunk.wav",
       Riff(
           Cat({fmtChunk, Chunk("LIST", Cat({Ascii("adtl"), Chunk("data", {5, 5})})), dataChunk}))},
      {"chunk-before-riff.wav", Cat({Chunk("JUNK", {1}), Riff(Cat({fmtChunk, dataChunk}))})},
      {"other-form-then-wave.wav",
       Cat({Chunk("RIFF", Cat({Ascii("AVI "), Chunk("avih", {1, 2, 3, 4})})),
            Riff(Cat({fmtChunk, dataChunk}))})},
      {"chunks-after-data.wav", Riff(Cat({fmtChunk, dataChunk, list, id3}))},
      {"odd-data-with-pad.wav", Riff(Cat({fmtChunk, Chunk("data", SampleBytes(27, 2)), list}))},
      {"empty-data.wav", Riff(Cat({fmtChunk, Chunk("data", {})}))},
      {"data-size-past-eof.wav", Riff(Cat({fmtChunk, ChunkWithSize("data", 1000, data)}))},
      {"unfinished-sizes-0xffffffff.wav",
       RiffSized(0xFFFFFFFF, Cat({Chunk("fmt ", fmt18), ChunkWithSize("data", 0xFFFFFFFF, data)}))},
      {"unfinished-odd-data.wav",
       RiffSized(0xFFFFFFFF, Cat({Chunk("fmt ", fmt18),
                                  ChunkWithSize("data", 0xFFFFFFFF, SampleBytes(29, 3))}))},
      {"riff-size-0.wav", RiffSized(0, Cat({fmtChunk, list, dataChunk}))},
      {"riff-size-odd.wav", RiffSized(4 + 24 + 8 + 27, Cat({fmtChunk, dataChunk}))},
      {"riff-size-past-eof.wav", RiffSized(5000, Cat({fmtChunk, list, dataChunk}))},
      {"data-2049-bytes.wav", Riff(Cat({fmtChunk, Chunk("data", SampleBytes(2049, 4))}))},
      {"data-4096-bytes.wav", Riff(Cat({fmtChunk, Chunk("data", SampleBytes(4096, 5))}))},
      // Layouts that are refused.
      {"empty.wav", {}},
      {"no-riff.wav", Cat({fmtChunk, dataChunk})},
      {"other-form-only.wav", Chunk("RIFF", Cat({Ascii("AVI "), fmtChunk, dataChunk}))},
      {"other-form-size-2.wav", Cat({ChunkWithSize("RIFF", 2, Ascii("AVI ")), Riff(fmtChunk)})},
      {"data-before-fmt.wav", Riff(Cat({dataChunk, fmtChunk}))},
      {"no-fmt.wav", Riff(dataChunk)},
      {"no-data.wav", Riff(Cat({fmtChunk, list}))},
      {"fmt-cut-short.wav",
       Cat({Ascii("RIFF"), Le32(100), Ascii("WAVE"), Ascii("fmt "), Le32(16), Bytes{1, 0, 2}})},
      {"fmt-size-0xffffffff.wav", Riff(Cat({ChunkWithSize("fmt ", 0xFFFFFFFF, fmt16), dataChunk}))},
      {"chunk-size-0xffffffff-before-data.wav",
       Riff(Cat({fmtChunk, ChunkWithSize("JUNK", 0xFFFFFFFF, {1, 2}), dataChunk}))},
      {"data-after-bounded-riff.wav", Cat({RiffSized(4 + 24, fmtChunk), dataChunk})},
      {"form-type-cut-short.wav", Cat({Ascii("RIFF"), Le32(4), Ascii("WA")})},
      {"header-cut-short.wav", Ascii("RIFF\x10")},
  };
  std::vector<Seed> seeds;
  for (const char* folder : {"unwrap", "riff"}) {
    for (const auto& [name, bytes] : files) seeds.push_back({folder, name, bytes});
  }
  return seeds;
}

std::vector<Seed> Streams() {
  std::vector<Seed> seeds;
  for (std::size_t length : {0u, 1u, 2u, 6u, 7u, 8u, 13u, 14u, 15u, 1792u, 1793u, 2049u}) {
    seeds.push_back({"round_trip", "random-" + std::to_string(length) + ".dts",
                     RandomBytes(length, static_cast<std::uint32_t>(length) + 100)});
  }
  seeds.push_back({"round_trip", "sync-word.dts", {0x7F, 0xFE, 0x80, 0x01}});
  seeds.push_back({"round_trip", "all-ones.dts", Bytes(21, 0xFF)});
  seeds.push_back({"round_trip", "all-zeros.dts", Bytes(21, 0x00)});
  // Words 0x2000 and 0x1FFF in turn: the sign bit copied upwards, and not.
  seeds.push_back({"round_trip", "sign-bits.dts", {0x80, 0x00, 0x7F, 0xFF, 0x80, 0x00, 0x7F}});
  return seeds;
}

// Headers alone (their first 11 bytes), valid and refused.
std::vector<Seed> DtsHeaders() {
  const std::vector<std::pair<std::string, FrameFields>> headers = {
      {"cd", {}},
      {"nblks-4", {.nblks = 4}},
      {"nblks-5", {.nblks = 5}},
      {"nblks-127", {.nblks = 127}},
      {"fsize-94", {.fsize = 94}},
      {"fsize-95", {.fsize = 95}},
      {"fsize-16383", {.fsize = 16383}},
      {"amode-63-lff-2", {.amode = 63, .lff = 2}},
      {"sfreq-0", {.sfreq = 0}},
      {"sfreq-13", {.sfreq = 13}},
      {"sfreq-15", {.sfreq = 15}},
      {"lff-3", {.lff = 3}},
      {"termination-short-0-crc", {.ftype = 0, .shortCount = 0, .cpf = 1}},
      {"every-flag",
       {.dynf = 1,
        .timef = 1,
        .auxf = 1,
        .hdcd = 1,
        .extAudioId = 7,
        .extAudio = 1,
        .aspf = 1,
        .hflag = 1}},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, fields] : headers) {
    Bytes header = MakeFrame(fields, 1);
    header.resize(11);
    seeds.push_back({"dts_header", name + ".bin", header});
  }
  Bytes cut = MakeFrame({}, 1);
  cut.resize(10);
  seeds.push_back({"dts_header", "cut-short.bin", cut});
  Bytes wrongSync = MakeFrame({}, 1);
  wrongSync.resize(11);
  wrongSync[3] ^= 1;
  seeds.push_back({"dts_header", "sync-one-bit-off.bin", wrongSync});
  return seeds;
}

// Streams for the scanner, behind its two bytes of options: bit 0 converts, bits 1..4 choose the
// forms (none: all), and the second byte cuts the input into pieces.
std::vector<Seed> DtsStreams() {
  const std::pair<const char*, TestForm> forms[] = {{"16be", TestForm::k16be},
                                                    {"16le", TestForm::k16le},
                                                    {"14be", TestForm::k14be},
                                                    {"14le", TestForm::k14le}};
  std::vector<Seed> seeds;
  const auto add = [&seeds](const std::string& name, std::uint8_t options, const Bytes& input) {
    seeds.push_back({"dts_scanner", name + ".bin", Cat({{options, 7}, input})});
  };
  const FrameFields cd{};
  const FrameFields offGrid{.fsize = 2047};
  for (const auto& [name, form] : forms) {
    const std::string n = name;
    add(n + "-at-0", 1, InForm(MakeStream(cd, 3, 1), form));
    add(n + "-after-3-junk-bytes-padded", 1,
        Cat({RandomBytes(3, 2), InForm(MakeStream(cd, 2, 3), form), Bytes(64, 0)}));
    add(n + "-check-only", 0, Cat({Bytes(5, 0), InForm(MakeStream(cd, 3, 4), form)}));
    add(n + "-2048-byte-frames", 1, InForm(MakeStream(offGrid, 4, 5), form));
    add(n + "-cut-off-last-frame", 1, [&, form = form] {
      Bytes b = InForm(MakeStream(cd, 3, 6), form);
      b.resize(b.size() - 100);
      return b;
    }());
    add(n + "-broken-then-found", 1,
        Cat({InForm(MakeStream(cd, 2, 7), form), RandomBytes(33, 8),
             InForm(MakeStream(cd, 2, 9), form)}));
    add(n + "-one-frame", 1, InForm(MakeFrame(cd, 10), form));
    // A frame's end zeroed, before zeros to the end, and before padding and more of the stream.
    const auto zeroedEnd = [](Bytes b, std::size_t count) {
      std::fill(b.end() - static_cast<std::ptrdiff_t>(count), b.end(), 0);
      return b;
    };
    add(n + "-end-zeroed-then-zeros", 1,
        Cat({zeroedEnd(InForm(MakeStream(cd, 3, 40), form), 200), Bytes(64, 0)}));
    add(n + "-end-zeroed-then-a-stream", 0,
        Cat({zeroedEnd(InForm(MakeStream(cd, 2, 41), form), 100), Bytes(100, 0),
             InForm(MakeStream(cd, 2, 42), form)}));
  }
  // Frames that end in 100 zeros of their own, back to back, the last, before zeros, in 102.
  add("16be-frames-ending-in-zeros", 1, [&] {
    Bytes b;
    for (std::uint32_t i = 0; i < 3; ++i) {
      Bytes frame = MakeFrame(cd, 43 + i);
      std::fill(frame.end() - (i < 2 ? 100 : 102), frame.end(), 0);
      b = Cat({b, frame});
    }
    return Cat({b, Bytes(50, 0)});
  }());
  add("14be-smallest-frames", 1,
      InForm(MakeStream({.nblks = 5, .fsize = 95}, 6, 11), TestForm::k14be));
  add("16be-largest-frames", 0, MakeStream({.nblks = 127, .fsize = 16383}, 2, 12));
  add("14le-largest-frame-cut", 1, [] {
    Bytes b = InForm(MakeStream({.fsize = 16383}, 2, 13), TestForm::k14le);
    b.resize(b.size() - 1);
    return b;
  }());
  add("16le-odd-frames", 1, InForm(MakeStream({.fsize = 2232}, 4, 14), TestForm::k16le));
  add("14le-asked-for-16-bit-only", 1 | 2 | 4, InForm(MakeStream(cd, 2, 15), TestForm::k14le));
  add("random", 1, RandomBytes(3000, 16));
  // DTS-HD: core frames each followed by extension substreams, both header size types, and what
  // breaks them; substreams alone (DTS Express); and bytes made to cost the search all they can.
  const SubstreamFields shortSizes{.bytes = 300};
  const SubstreamFields longSizes{.longSizes = 1, .headerBytes = 40, .bytes = 301};
  add("16be-hd-short-sizes", 1, MakeHdStream(cd, shortSizes, 3, 17));
  add("16be-hd-long-sizes-after-junk", 1,
      Cat({RandomBytes(5, 18), MakeHdStream(cd, longSizes, 3, 19)}));
  add("16le-hd-odd-substreams", 1, InForm(MakeHdStream(cd, longSizes, 4, 20), TestForm::k16le));
  add("16be-hd-two-substreams", 1, [&] {
    Bytes b;
    for (std::uint32_t i = 0; i < 3; ++i) {
      b = Cat({b, MakeFrame(cd, 21 + i), MakeSubstream({.bytes = 100}, 30 + i),
               MakeSubstream({.index = 1, .longSizes = 1, .bytes = 61}, 40 + i)});
    }
    return b;
  }());
  add("16be-hd-substream-size-damaged", 1, [&] {
    Bytes b = MakeHdStream(cd, shortSizes, 5, 22);
    b[2 * (1792 + 300) + 1792 + 8] ^= 0x20;  // the third substream's size, a bit off
    return b;
  }());
  add("16le-hd-cut-in-substream", 1, [&] {
    Bytes b = InForm(MakeHdStream(cd, shortSizes, 3, 23), TestForm::k16le);
    b.resize(b.size() - 100);
    return b;
  }());
  add("14le-hd", 1, InForm(MakeHdStream(cd, shortSizes, 3, 24), TestForm::k14le));
  add("16be-substreams-alone", 1, [&] {
    Bytes b;
    for (std::uint32_t i = 0; i < 4; ++i) b = Cat({b, MakeSubstream(longSizes, 25 + i)});
    return b;
  }());
  add("14be-substreams-alone", 1, [&] {
    Bytes b;
    for (std::uint32_t i = 0; i < 3; ++i) b = Cat({b, MakeSubstream({.bytes = 301}, 33 + i)});
    return InForm(b, TestForm::k14be);
  }());
  add("16le-substreams-alone-after-junk", 1, [&] {
    Bytes b = RandomBytes(3, 29);
    for (std::uint32_t i = 0; i < 4; ++i) {
      b = Cat({b, InForm(MakeSubstream({.bytes = 200}, 30 + i), TestForm::k16le)});
    }
    return b;
  }());
  const Bytes frame = MakeFrame(cd, 31);
  add("16be-header-every-19-bytes", 0, [&] {
    Bytes b;
    while (b.size() < 8000) b.insert(b.end(), frame.begin(), frame.begin() + 19);
    return b;
  }());
  add("16be-sync-words-alone", 0, [] {
    Bytes b;
    while (b.size() < 4000) b = Cat({b, {0x7F, 0xFE, 0x80, 0x01}});
    return b;
  }());
  add("14le-sync-words-then-a-stream", 1, [&] {
    Bytes b;
    while (b.size() < 3000) b = Cat({b, {0xFF, 0x1F, 0x00, 0xE8, 0xF0, 0x07}});
    return Cat({b, InForm(MakeStream(cd, 2, 32), TestForm::k14le)});
  }());
  // The same valid header at nearly every place, random bytes between (the search refuses whole
  // stretches of them together), then a stream that starts with that header.
  const auto headersThenAStream = [&](TestForm form, std::size_t span, std::size_t unit,
                                      std::uint32_t seed) {
    const Bytes carried = InForm(frame, form);
    Bytes b = RandomBytes(6000, seed);
    for (std::size_t at = 0; at + span <= b.size(); at += unit) {
      std::copy(carried.begin(), carried.begin() + static_cast<std::ptrdiff_t>(span),
                b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return Cat({b, InForm(MakeStream(cd, 2, seed + 1), form)});
  };
  add("16be-headers-among-random-bytes-then-a-stream", 1,
      headersThenAStream(TestForm::k16be, 11, 23, 50));
  add("14le-headers-among-random-bytes-then-a-stream", 0,
      headersThenAStream(TestForm::k14le, 14, 26, 52));
  return seeds;
}

// Cue sheets as rippers write them, and the mistakes a parser must name.
std::vector<Seed> CueSheets() {
  const std::string image = R"(REM GENRE Classical
REM DATE 1997
CATALOG 0123456789012
PERFORMER "Artist"
TITLE "Album"
FILE "Artist - Album.flac" WAVE
  TRACK 01 AUDIO
    TITLE "One / Two"
    PERFORMER "Artist"
    ISRC USABC9700001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Say "Hello""
    FLAGS DCP PRE
    INDEX 00 04:10:20
    INDEX 01 04:12:00
  TRACK 03 AUDIO
    INDEX 01 08:00:74
    INDEX 02 09:00:00
)";
  const std::string files = R"(FILE "01.wav" WAVE
  TRACK 01 AUDIO
    PREGAP 00:02:00
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 03:01:02
FILE "02 two words.wav" WAVE
    INDEX 01 00:00:00
FILE 03.bin MOTOROLA
  TRACK 03 MODE1/2352
    INDEX 01 00:00:00
    POSTGAP 00:01:30
)";
  const std::vector<std::pair<std::string, std::string>> sheets = {
      {"gapless-image.cue", image},
      {"file-a-track.cue", files},
      {"crlf-bom.cue",
       "\xEF\xBB\xBFTITLE \"Disc\"\r\nFILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
       "    INDEX 01 00:00:00\r\n"},
      {"unquoted-lower-case-cr.cue",
       "performer Some Body\rfile my image.aiff aiff\r\ttrack 1 audio\r\t\ttitle Caf\xE9\r"
       "\t\tindex 1 123:59:74"},
      {"track-before-file.cue", "TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"},
      {"bad-index-time.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n"},
      {"no-index-01.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"},
      {"unclosed-quote.cue", "TITLE \"Album\nFILE \"a.wav\" WAVE\n"},
      {"empty.cue", ""},
  };
  std::vector<Seed> seeds;
  seeds.reserve(sheets.size());
  for (const auto& [name, text] : sheets) seeds.push_back({"cue_sheet", name, Ascii(text)});
  return seeds;
}

// cdrdao's .toc files: one image as `cdrdao read-cd` writes it, a data track and audio after it
// at a byte offset, files of their own with silence, and the ways one is refused.
std::vector<Seed> TocFiles() {
  const std::string readCd = R"(CD_DA
CATALOG "0123456789012"
CD_TEXT {
  LANGUAGE_MAP {
    0 : EN
  }
  LANGUAGE 0 {
    TITLE "Caf\351 \"Live\""
    PERFORMER "Band"
    SIZE_INFO { 0, 1, 2, 255}
  }
}

// Track 1
TRACK AUDIO
NO COPY
TWO_CHANNEL_AUDIO
ISRC "DEXXX9800001"
CD_TEXT {
  LANGUAGE 0 {
    TITLE "One"
  }
}
FILE "data.bin" 0 04:00:00
START 00:01:00

// Track 2
TRACK AUDIO
COPY
PRE_EMPHASIS
FILE "data.bin" 04:00:00 03:00:00
START 00:02:00
INDEX 01:00:00
)";
  const std::string mixed = R"(CD_ROM
TRACK MODE1
DATAFILE "disc.bin" 00:04:00 // length in bytes: 614400
TRACK AUDIO
FILE "disc.bin" #614400 0 00:04:00
START 00:02:00
TRACK AUDIO
FILE "disc.bin" #614400 00:04:00
)";
  const std::string files = R"(TRACK AUDIO
PREGAP 00:02:00
FILE "One.WAV" 0
TRACK AUDIO RW
FOUR_CHANNEL_AUDIO
SILENCE 00:01:00
AUDIOFILE "two.raw" SWAP 1000 44100
START 00:00:30
INDEX 00:01:10
TRACK MODE2_FORM_MIX
ZERO MODE2 RW_RAW 00:02:00
DATAFILE "three.bin"
END
)";
  const std::vector<std::pair<std::string, std::string>> tocs = {
      {"read-cd.toc", readCd},
      {"data-track-first.toc", mixed},
      {"files-and-silence.toc", files},
      {"no-file-data.toc", "CD_DA\nTRACK AUDIO\nSILENCE 00:10:00\n"},
      {"start-past-the-end.toc", "TRACK AUDIO\nFILE \"a.bin\" 0 00:01:00\nSTART 00:01:00\n"},
      {"unclosed-brace.toc", "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"x\"\n"},
      {"unclosed-string.toc", "TRACK AUDIO\nFILE \"a.bin 0\n"},
      {"latin-1-sheet.cue", "TITLE \"Caf\xE9\"\r\nFILE \"Caf\xE9.wav\" WAVE\r\n"},
  };
  std::vector<Seed> seeds;
  seeds.reserve(tocs.size());
  for (const auto& [name, text] : tocs) seeds.push_back({"toc_file", name, Ascii(text)});
  return seeds;
}

// IEC 61937 bursts of DTS frames, behind one byte that cuts the input into pieces.
Bytes BurstWord(std::uint16_t word, bool big) {
  const auto hi = static_cast<std::uint8_t>(word >> 8);
  const auto lo = static_cast<std::uint8_t>(word);
  return big ? Bytes{hi, lo} : Bytes{lo, hi};
}
Bytes Burst(const Bytes& frame, std::uint16_t pc, bool big, std::size_t period) {
  Bytes burst = Cat({BurstWord(0xF872, big), BurstWord(0x4E1F, big), BurstWord(pc, big),
                     BurstWord(static_cast<std::uint16_t>(frame.size() * 8), big)});
  for (std::size_t i = 0; i < frame.size(); i += 2) {
    const std::uint8_t low = i + 1 < frame.size() ? frame[i + 1] : 0;
    const Bytes w = BurstWord(static_cast<std::uint16_t>(frame[i] << 8 | low), big);
    burst.insert(burst.end(), w.begin(), w.end());
  }
  if (burst.size() < period) burst.resize(period, 0);
  return burst;
}

std::vector<Seed> Bursts() {
  std::vector<Seed> seeds;
  const auto add = [&seeds](const std::string& name, const Bytes& input) {
    seeds.push_back({"iec61937", name + ".bin", Cat({{7}, input})});
  };
  const FrameFields cd{};
  for (const bool big : {false, true}) {
    const std::string order = big ? "be" : "le";
    add("cd-rate-" + order,
        Cat({Burst(MakeFrame(cd, 1), 11, big, 2048), Burst(MakeFrame(cd, 2), 11, big, 2048)}));
    add("type-2-" + order, Burst(MakeFrame({.nblks = 31, .fsize = 4087}, 3), 12, big, 4096));
    add("type-3-" + order, Burst(MakeFrame({.nblks = 63, .fsize = 2999}, 4), 13, big, 8192));
  }
  add("48k-after-junk-odd-frame",
      Cat({RandomBytes(45, 5), Burst(MakeFrame({.fsize = 1022, .sfreq = 13}, 6), 11, false, 2048),
           Burst(MakeFrame({.fsize = 1022, .sfreq = 13}, 7), 11 | 0x80 | 3 << 13, false, 0)}));
  add("ac3-then-dts",
      Cat({Burst(MakeFrame(cd, 8), 1, false, 6144), Burst(MakeFrame(cd, 9), 11, false, 2048)}));
  add("cut-short", [&] {
    Bytes b =
        Cat({Burst(MakeFrame(cd, 10), 11, false, 2048), Burst(MakeFrame(cd, 11), 11, false, 0)});
    b.resize(b.size() - 1);
    return b;
  }());
  add("random", RandomBytes(3000, 12));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "Usage: %s [--check] <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[argc - 1];
  std::vector<Seed> seeds = WaveFiles();
  for (Seed& seed : Streams()) seeds.push_back(std::move(seed));
  for (Seed& seed : DtsHeaders()) seeds.push_back(std::move(seed));
  for (Seed& seed : DtsStreams()) seeds.push_back(std::move(seed));
  for (Seed& seed : CueSheets()) seeds.push_back(std::move(seed));
  for (Seed& seed : TocFiles()) seeds.push_back(std::move(seed));
  for (Seed& seed : Bursts()) seeds.push_back(std::move(seed));

  int stale = 0;
  for (const Seed& seed : seeds) {
    const std::filesystem::path path = root / seed.folder / seed.name;
    if (!check) {
      std::filesystem::create_directories(path.parent_path());
      WriteFile(path.string(), seed.bytes);
    } else if (!std::filesystem::is_regular_file(path) || ReadFile(path.string()) != seed.bytes) {
      std::fprintf(stderr, "%s: missing or not what make_corpus writes\n", path.c_str());
      ++stale;
    }
  }
  return stale == 0 ? 0 : 1;
}

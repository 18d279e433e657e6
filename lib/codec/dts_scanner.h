// Finds a DTS stream in bytes, in any of the four forms it takes, and gives back its frames in
// the 16be form: no files, no printing. Bytes come in pieces of any size, so a file of any
// length is scanned in bounded memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "dts_header.h"

namespace dts {

// A stream is a run of 16-bit words: 16-bit words carry 16 bits of the stream each, 14-bit words
// carry 14 (bits 15 and 14 repeat bit 13, the carriage of a DTS-CD); each word is stored big- or
// little-endian.
enum class Form {
  k16be,  // ordinary .dts files: 7F FE 80 01
  k16le,  // FE 7F 01 80
  k14be,  // 1F FF E8 00 07 Fx
  k14le,  // the samples of a DTS-CD and of wavwrap's files: FF 1F 00 E8 Fx 07
};

inline constexpr std::array<Form, 4> kAllForms = {Form::k16be, Form::k16le, Form::k14be,
                                                  Form::k14le};

// "16be", "16le", "14be" or "14le".
std::string_view FormName(Form form);

// True for the two 14-bit forms.
constexpr bool IsFourteenBit(Form form) { return form == Form::k14be || form == Form::k14le; }

// One whole frame of the stream: a core frame, and in a DTS-HD stream the extension substreams
// that follow it up to the next core frame, which a core decoder skips.
struct Frame {
  // Offset, counted from the first byte pushed, of the first byte holding the frame: in a 14-bit
  // form the container word that holds its first bit.
  std::uint64_t offset = 0;
  // In a 14-bit form, the bit of that word (0 = bit 13, the word's first stream bit, .. 13) at
  // which the frame starts: nonzero when the frames before it were not a whole number of words,
  // which puts it off the word grid where a receiver looks. In 16le, 8 when frames of an odd
  // size before it put it in the second byte of a word. Always 0 in 16be.
  int bit = 0;
  // Input bytes from `offset` to the first byte not holding any of the frame, its extension
  // substreams included.
  std::uint64_t length = 0;
  CoreHeader header;
  // Bytes (of the 16be form) of the extension substreams after the core frame: 0 in a stream of
  // core frames alone.
  std::uint32_t extensionBytes = 0;
  // The frame in the 16be form: the core frame's header.frameBytes bytes, then its extension
  // substreams' extensionBytes, as they stand in the stream (the first header.frameBytes are the
  // core alone). Valid only during the call that receives it; empty when the scanner was made
  // without conversion.
  std::span<const std::uint8_t> bytes;
};

// A stretch of input that is not part of any whole frame.
struct Gap {
  enum class Kind {
    kLeading,   // before the first frame (or the whole input, when no stream is found)
    kBroken,    // between two frames: the stream lost and found again (0 bytes long when it
                // is found again right after a frame that ended inside a word, in a word of its
                // own: no bytes lie between them, but the next frame is not where the last one
                // said); or a frame damaged by the zeros it ends in alone (see Scanner), after
                // which comes whatever may follow a frame: silence, the trailing gap, nothing
    kTrailing,  // after the last frame: padding, or a frame cut short
    kSilence,   // after a frame, every byte 0, up to the next frame or to what is no stream: a
                // frame padded to a fixed length or a track to a whole sector, or a pause between
                // programmes; never damage
  };
  Kind kind = Kind::kLeading;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool allZero = false;  // every byte of the stretch is 0 (a CD's padding)
  // A trailing gap that starts with a frame whose header is whole but whose end the end of the
  // input cut off (an interrupted copy).
  bool cutFrame = false;
  // A broken gap: its first bytes known to be undamaged, before the first damaged byte. When the
  // frame it starts with ends in zeros that run on to where the next frame was expected (a
  // sector zeroed over the two), or in more zeros of its own than its run's frames, the damage
  // starts with those zeros; else (a sample dropped, say) nothing tells where inside that frame
  // it starts, and this is 0.
  std::uint64_t intactBytes = 0;
};

class ScanSink {
 public:
  virtual ~ScanSink() = default;
  virtual void OnFrame(const Frame& frame) = 0;
  virtual void OnGap(const Gap& gap) = 0;
  // Converting, the scanner asks where to put the next frame's 16be bytes (`bytes` of room,
  // a little more than the frame): a sink that writes frames out gives room at the end of its
  // output's buffer, so that each frame is made where it is written and never copied. The frame
  // that OnFrame() then hears of may lie there (Frame::bytes says where it lies), or elsewhere:
  // a frame the scanner held back was copied first, and a 16be frame stays in the input. The
  // room is the sink's again after that call. Null (the default): the scanner's own buffer.
  virtual std::uint8_t* FrameRoom(std::size_t /*bytes*/) { return nullptr; }
};

// The stream is found only where two frames stand back to back (both headers valid, the second
// sync word exactly where the first frame ends: where its size puts it, or past the extension
// substreams after it, below), where a frame is followed by fewer zero bytes than it is long and
// then a valid header (frames padded to a fixed length), or where one frame fills the input
// exactly, so that music or random bytes are not taken for a stream.
//
// A frame counts as whole only when it ends its run cleanly: the next frame's valid header
// stands exactly where its size says; or zeros follow it up to a valid header (padding, or a pause
// between programmes) or up to the end of the input; or the input ends with it, or too soon after
// it for another header. A frame that fails this (its size or its end damaged, say by a sector
// zeroed inside it) is never reported as a frame: it begins a broken stretch, and the search starts
// again at its first byte, at every byte offset. A frame with a valid header that the end of the
// input cuts short begins the trailing gap.
//
// Where zeros or the end of the input follow a frame, they do not show where its own bytes end:
// the end of a rip read as zeros, or a sector zeroed over a track's end, leaves a frame that ends
// in zeros and then more zeros. So such a frame is whole only when the zero bytes its own bytes end
// in (counted back from its end, in input bytes, whole words in a 14-bit form) are no more than
// the most that a frame of its run (the frames since the last gap) followed by the next where its
// size says ends in, and never fewer than 64 (an encoder pads a frame's last bits: ffmpeg's frames
// end in up to 15 zero bytes). A frame with more is damaged from the first of those zeros
// (Gap::intactBytes), whatever follows them: a broken gap of its own, or the first frame of the
// broken stretch where no valid header follows the zeros and a stream is found again later; but
// for the frame the search found the stream at, which is whole by what found it.
//
// A core frame may be followed by extension substreams (DTS-HD: each one's sync word, then sizes
// that end it; see dts_extension.h), up to four, which are part of the frame: the next core frame
// must stand where the last substream ends, or the frame is not whole, as above (a substream whose
// size is damaged begins a broken stretch). So in every form: a DTS-HD stream is 16be as a rule,
// and wavwrap carries one in 14le as it carries any bytes. A stream of substreams without a core
// frame is no stream here (SubstreamSearch names it).
//
// In a 14-bit form, the words that hold a frame's sync word must be as the carriage writes them,
// bits 15 and 14 repeating bit 13; elsewhere those two bits are not looked at.
//
// Until the stream is found, every form asked for is searched; the form that finds it first (at
// the lowest offset) is the stream's form from then on. Frames and gaps reach the sink in input
// order, and together they cover every byte pushed exactly once, but for one case: a frame that
// starts inside a word (bit != 0) shares that word with the frame before it, which holds it too
// (the later frame's offset is then 2 before the earlier one's end).
//
// Memory stays bounded (two frames and a little more: a frame of the largest core and four of the
// largest substreams is 16 KiB and 4 MiB) whatever the input, a pause of any length included;
// without conversion, a found stream costs little more than reading it.
class Scanner {
 public:
  // `convert`: whether frames are handed over in the 16be form (extraction) or only described
  // (a check, which then costs less).
  explicit Scanner(ScanSink& sink, std::span<const Form> forms = kAllForms, bool convert = true);
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  virtual ~Scanner();

  // The next bytes of the input, in order, in pieces of any size (empty ones included).
  void Push(std::span<const std::uint8_t> bytes);
  // The input has ended: reports what is still held back. Push must not follow.
  void Finish();

  // The stream's form, once it is found.
  std::optional<Form> FoundForm() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dts

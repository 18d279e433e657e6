// How each form holds a stream's bits, for the scanner: the units it is read in, where a frame
// that starts at any bit of a unit ends and the next one starts, the sync word, and a header read
// at any bit. The small functions are here, inline, because following a stream calls them for
// every frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include <optional>

#include "dts_extension.h"
#include "dts_header.h"
#include "dts_scanner.h"

namespace dts::detail {

// A form holds the stream in units of `unitBits` stream bits, each stored in `unitBytes` bytes.
// A 16be stream is read a byte at a time, so that a frame may start on any byte; the other forms
// a word at a time.
struct Layout {
  int unitBits;
  int unitBytes;
};

constexpr Layout LayoutOf(Form form) {
  switch (form) {
    case Form::k16be:
      return {8, 1};
    case Form::k16le:
      return {16, 2};
    case Form::k14be:
    case Form::k14le:
      return {14, 2};
  }
  return {8, 1};
}

// A form's bit in a set of forms.
constexpr unsigned FormBit(Form form) { return 1U << static_cast<unsigned>(form); }

// The stream bits of the unit at `p`.
inline std::uint32_t UnitValue(Form form, const std::uint8_t* p) {
  switch (form) {
    case Form::k16be:
      return p[0];
    case Form::k16le:
      return static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    case Form::k14be:
      return (static_cast<std::uint32_t>(p[0]) << 8 | p[1]) & 0x3FFF;
    case Form::k14le:
      return (static_cast<std::uint32_t>(p[1]) << 8 | p[0]) & 0x3FFF;
  }
  return 0;
}

// `bits` stream bits as whole units and the bits left over; each case divides by a constant, so
// that following a stream spends no division instruction per frame.
struct Units {
  std::uint64_t whole;
  int rest;
};

inline Units SplitBits(Layout layout, std::uint64_t bits) {
  switch (layout.unitBits) {
    case 8:
      return {bits / 8, static_cast<int>(bits % 8)};
    case 16:
      return {bits / 16, static_cast<int>(bits % 16)};
    default:
      return {bits / 14, static_cast<int>(bits % 14)};
  }
}

// Bytes from a unit to the end of the last unit holding any of `bits` stream bits that start
// `bit` bits into it.
inline std::uint64_t SpanBytes(Layout layout, int bit, std::uint64_t bits) {
  const Units units = SplitBits(layout, static_cast<std::uint64_t>(bit) + bits);
  return (units.whole + (units.rest != 0 ? 1 : 0)) * static_cast<std::uint64_t>(layout.unitBytes);
}

// Where a frame of `frameBytes` bytes starting `bit` bits into its first unit ends, and where
// the next one starts.
struct Extent {
  std::uint64_t length;  // bytes holding any of the frame
  std::uint64_t next;    // bytes from the frame's first unit to the unit where the next starts
  int nextBit;
};

inline Extent ExtentOf(Layout layout, int bit, std::uint32_t frameBytes) {
  const Units end = SplitBits(layout, static_cast<std::uint64_t>(bit) + 8ULL * frameBytes);
  const auto unitBytes = static_cast<std::uint64_t>(layout.unitBytes);
  return {(end.whole + (end.rest != 0 ? 1 : 0)) * unitBytes, end.whole * unitBytes, end.rest};
}

// Bytes that hold a header starting `bit` bits into its first unit.
inline std::uint64_t HeaderSpan(Form form, int bit) {
  return SpanBytes(LayoutOf(form), bit, 8ULL * kCoreHeaderBytes);
}

// The longest stretch a header needs, whatever the form and bit.
inline constexpr std::size_t kMaxHeaderSpan = 16;

// Whether the sync word, in `form`, starts at `p` (which has kMaxHeaderSpan bytes).
inline bool SyncAt(Form form, const std::uint8_t* p) {
  switch (form) {
    case Form::k16be:
      return p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01;
    case Form::k16le:
      return p[0] == 0xFE && p[1] == 0x7F && p[2] == 0x01 && p[3] == 0x80;
    case Form::k14be:  // 1FFF E800 07Fx: the third word's top four stream bits end the sync
      return p[0] == 0x1F && p[1] == 0xFF && p[2] == 0xE8 && p[3] == 0x00 && (p[4] & 0xFC) == 0x04;
    case Form::k14le:
      return p[0] == 0xFF && p[1] == 0x1F && p[2] == 0x00 && p[3] == 0xE8 && (p[5] & 0xFC) == 0x04;
  }
  return false;
}

// The form of the sync word at `p`, where one stands (as SyncSearch finds them): the four begin
// with four different bytes.
inline Form FormOfSyncWord(const std::uint8_t* p) {
  switch (p[0]) {
    case 0x7F:
      return Form::k16be;
    case 0xFE:
      return Form::k16le;
    case 0x1F:
      return Form::k14be;
    default:
      return Form::k14le;
  }
}

// The header that starts `bit` bits into the unit at `p` (HeaderSpan(form, bit) bytes). In a
// 14-bit form the words that hold its sync word must be as the carriage writes them, bits 15 and
// 14 repeating bit 13: otherwise there is no sync word.
HeaderResult HeaderAt(Form form, const std::uint8_t* p, int bit);

// Bytes that hold an extension substream's header starting `bit` bits into its first unit.
inline std::uint64_t ExtensionSpan(Form form, int bit) {
  return SpanBytes(LayoutOf(form), bit, 8ULL * kExtensionHeaderBytes);
}

// The extension substream header that starts `bit` bits into the unit at `p` (ExtensionSpan(form,
// bit) bytes). Unlike a core frame's, its sync word is not asked to stand in carriage words.
std::optional<ExtensionHeader> ExtensionAt(Form form, const std::uint8_t* p, int bit);

// False where no extension substream can start (its first stream bits are not the sync word's,
// 64 58 in 16 bits, 1916 in 14), as after the frames of a stream without them: a test before
// ExtensionAt, kept inline. Inside a 14-bit word it does not look.
inline bool MaybeExtensionAt(Form form, const std::uint8_t* p, int bit) {
  switch (form) {
    case Form::k16be:
      return p[0] == 0x64;
    case Form::k16le:
      return p[bit == 0 ? 1 : 0] == 0x64;
    case Form::k14be:
      return bit != 0 || (p[0] & 0x3F) == 0x19;
    case Form::k14le:
      return bit != 0 || (p[1] & 0x3F) == 0x19;
  }
  return true;
}

// Whether the word at `p`, in a 14-bit form, is as the carriage writes it.
inline bool IsCarriageWord(Form form, const std::uint8_t* p) {
  const unsigned top = static_cast<unsigned>(form == Form::k14be ? p[0] : p[1]) >> 5;
  return top == 0 || top == 7;
}

}  // namespace dts::detail

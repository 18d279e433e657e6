// The search for a stream that lies in a 14-bit carriage off its word grid: one that wavwrap
// wrapped with bytes before its first frame (a tag, say), so that its sync words start inside
// the 14-bit words, where neither a receiver nor the scanner's search (which looks on word
// boundaries) finds them. The 14 stream bits of each 14le word are strung together, and that bit
// string is searched at each of the 8 bit offsets of a byte by a scanner of the 16be form: so a
// sync word at any bit of a word is found. What it finds is handed on in the input's offsets: a
// frame's offset is the word holding its first bit, and its bit within that word.
//
// The search looks at the first kReach bytes only: what stands before such a stream is a tag or a
// header of a few hundred bytes (and a drive's offset, a few thousand), and searching 8 bit strings
// costs some 2 ns a byte, which on a file without any stream (music) would be several times what
// the other searches cost. A stream whose first frame lies further in is not found this way.
//
// A stream that starts on the grid is left to the scanner itself, which finds it too, and in
// its own form: a shift whose first frame starts on a word boundary is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dts_scanner.h"

class OffGridSearch {
 public:
  // `sink` hears of the stream only once a shift has found one off the grid; then the gap
  // before it, its frames (16be bytes when `convert`) and the gaps between and after them.
  OffGridSearch(dts::ScanSink& sink, bool convert);
  OffGridSearch(const OffGridSearch&) = delete;
  OffGridSearch& operator=(const OffGridSearch&) = delete;

  // The next bytes of the input, read as 14le words.
  void Push(std::span<const std::uint8_t> bytes);
  void Finish();

  // Whether a stream off the grid has been found.
  bool Found() const { return locked_.has_value(); }

 private:
  static constexpr int kShifts = 8;
  static constexpr std::uint64_t kReach = 4 * 1024 * 1024;
  std::uint64_t pushed_ = 0;  // input bytes pushed so far

  class Shift : public dts::ScanSink {
   public:
    Shift(OffGridSearch& owner, int shift) : owner_(owner), shift_(shift) {}
    void OnFrame(const dts::Frame& frame) override;
    void OnGap(const dts::Gap& gap) override;

   private:
    OffGridSearch& owner_;
    int shift_;
  };

  // Input offset of the word holding bit `bit` of the bit string.
  static std::uint64_t WordOffset(std::uint64_t bit) { return bit / 14 * 2; }

  dts::ScanSink& sink_;
  std::vector<std::unique_ptr<Shift>> sides_;
  std::vector<std::unique_ptr<dts::Scanner>> scanners_;
  std::array<bool, kShifts> dropped_{};
  std::optional<int> locked_;
  // Turns `bytes`, all within the reach or after a stream was found, into the bit string and
  // hands it to the shifts.
  void Search(std::span<const std::uint8_t> bytes);
  // Appends the bit string of the first `groups` groups of 4 words in input_ to string_.
  void PackInput(std::size_t groups);
  // Hands string_ (the byte held back before, then the new ones) to the shifts, all but its last
  // byte, which is held back for the next.
  void Feed();

  // Input not yet in the bit string: fewer than a group's 8 bytes between pushes.
  std::vector<std::uint8_t> input_;
  std::vector<std::int16_t> words_;
  // The last byte of the bit string, held back: each shift's byte needs the one after it too.
  std::optional<std::uint8_t> held_;
  std::vector<std::uint8_t> string_;
  std::vector<std::uint8_t> shifted_;
};

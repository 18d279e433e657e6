// The DTS-HD extension substream, as far as a stream scanner needs it: its sync word and the two
// sizes that say where it ends; and a search for substreams that stand alone, with no core frame
// (DTS Express). No files, no printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "dts_scanner.h"

namespace dts {

// The sync word that starts every extension substream, as the 16be form holds it ("dX %").
inline constexpr std::uint32_t kExtensionSyncWord = 0x64582025;

// Bytes of the 16be form that ParseExtensionHeader reads: the sync word and the fields up to the
// substream's size, with the longer sizes.
inline constexpr std::size_t kExtensionHeaderBytes = 10;

struct ExtensionHeader {
  int index = 0;                  // nExtSSIndex: which substream, 0..3
  bool longSizes = false;         // bHeaderSizeType: the sizes take 12 and 20 bits, not 8 and 16
  std::uint32_t headerBytes = 0;  // nuExtSSHeaderSize + 1
  std::uint32_t bytes = 0;        // nuExtSSFsize + 1: the whole substream, its header included

  bool operator==(const ExtensionHeader&) const = default;
};

// The extension substream header at the start of `bytes` (16be form, kExtensionHeaderBytes of
// them): nothing when they are fewer, when the sync word is not there, or when the sizes cannot be
// a substream's (a header shorter than the fields that give its size, or longer than the
// substream).
std::optional<ExtensionHeader> ParseExtensionHeader(std::span<const std::uint8_t> bytes);

// Where a run of extension substreams without a core was found: the first of two back to back.
struct SubstreamRun {
  std::uint64_t offset = 0;  // of the first substream's first byte, from the first byte pushed
  Form form = Form::k16be;
};

// Searches bytes, in pieces of any size, for extension substreams that follow each other with
// nothing between: two substreams in any of the four forms, the first on a whole unit (in a 14-bit
// form its first word as the carriage writes it, as wavwrap carries a stream of them), the second
// one's sync word exactly where the first one's size ends it. Found in a stream in which the
// scanner finds no core frames, they are a stream of extension substreams alone (DTS Express),
// which no core decoder or CD plays; a stream with core frames may hold such pairs too (two
// substreams after a core), so the search says nothing of a core. Only pairs that start in the
// first `limit` bytes are looked for (a stream of substreams starts with them), so that the search
// costs little on any input; memory stays bounded (the longest substream and a little more).
class SubstreamSearch {
 public:
  explicit SubstreamSearch(std::uint64_t limit = std::uint64_t{4} << 20);
  SubstreamSearch(const SubstreamSearch&) = delete;
  SubstreamSearch& operator=(const SubstreamSearch&) = delete;
  ~SubstreamSearch();

  // The next bytes of the input, in order, in pieces of any size.
  void Push(std::span<const std::uint8_t> bytes);
  // The input has ended: a pair whose second substream was still to come is decided.
  void Finish();
  // The first pair, once found; Push and Finish do nothing more after that.
  std::optional<SubstreamRun> Found() const;
  // Whether more bytes can change Found(): false once a pair is found, and once the search is
  // past its limit.
  bool Searching() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dts

// The extension substream's header (its sizes, read bit by bit from a header built in the test),
// and the search for substreams that stand alone, without core frames (DTS Express).
#include "dts_extension.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dts_frames.h"

namespace {

using dts::ExtensionHeader;
using dts::Form;

// Every field, at its limits, with both header size types; sizes no substream has are refused.
TEST(DtsExtensionHeader, FieldsAndSizes) {
  struct Case {
    const char* what;
    SubstreamFields fields;
    std::optional<ExtensionHeader> header;
  };
  const std::vector<Case> cases = {
      {"short sizes", {}, ExtensionHeader{0, false, 16, 1000}},
      {"long sizes",
       {.longSizes = 1, .headerBytes = 4096, .bytes = 1 << 20},
       ExtensionHeader{0, true, 4096, 1 << 20}},
      {"index 3, every user bit",
       {.userBits = 255, .index = 3, .bytes = 20},
       ExtensionHeader{3, false, 16, 20}},
      {"index 1", {.index = 1, .bytes = 20}, ExtensionHeader{1, false, 16, 20}},
      {"index 2, every user bit",
       {.userBits = 255, .index = 2, .bytes = 20},
       ExtensionHeader{2, false, 16, 20}},
      {"the largest short sizes",
       {.headerBytes = 256, .bytes = 65536},
       ExtensionHeader{0, false, 256, 65536}},
      {"a header as long as the substream",
       {.headerBytes = 40, .bytes = 40},
       ExtensionHeader{0, false, 40, 40}},
      {"a short header of its fields alone",
       {.headerBytes = 9, .bytes = 9},
       ExtensionHeader{0, false, 9, 9}},
      {"a long header of its fields alone",
       {.longSizes = 1, .headerBytes = 10, .bytes = 10},
       ExtensionHeader{0, true, 10, 10}},
      {"a short header shorter than its fields", {.headerBytes = 8, .bytes = 100}, std::nullopt},
      {"a long header shorter than its fields",
       {.longSizes = 1, .headerBytes = 9, .bytes = 100},
       std::nullopt},
      {"a header longer than the substream", {.headerBytes = 101, .bytes = 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    Bytes bytes = MakeSubstream(c.fields, 1);
    bytes.resize(dts::kExtensionHeaderBytes);
    EXPECT_EQ(dts::ParseExtensionHeader(bytes), c.header) << c.what;
  }
  Bytes header = MakeSubstream({}, 1);
  header.resize(dts::kExtensionHeaderBytes);
  EXPECT_FALSE(dts::ParseExtensionHeader(Bytes(header.begin(), header.end() - 1)));  // too short
  for (std::size_t bit = 0; bit < 32; ++bit) {  // every bit of the sync word counts
    Bytes changed = header;
    changed[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
    EXPECT_FALSE(dts::ParseExtensionHeader(changed)) << "sync bit " << bit;
  }
}

struct Search {
  std::optional<dts::SubstreamRun> found;
  bool searching = true;  // after the last Push, before Finish
};

// `input` pushed in pieces of `piece` bytes (all at once when 0).
Search SearchAll(const Bytes& input, std::size_t piece = 0, std::uint64_t limit = 4 << 20) {
  dts::SubstreamSearch search(limit);
  if (piece == 0) piece = std::max<std::size_t>(input.size(), 1);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    search.Push({input.data() + at, std::min(piece, input.size() - at)});
  }
  const bool searching = search.Searching();
  search.Finish();
  EXPECT_FALSE(search.Searching());
  return {search.Found(), searching};
}

// Substreams back to back, in any form, wherever they start and however the input is cut, are
// found at the first of them; a stream of core frames, with substreams or without, and bytes that
// hold no substreams are not. Only pairs that start before the limit count.
TEST(SubstreamSearch, FindsSubstreamsWithoutACore) {
  Bytes alone;
  for (std::uint32_t i = 0; i < 4; ++i) {
    alone = Cat({alone, MakeSubstream({.longSizes = static_cast<int>(i % 2), .bytes = 700}, i)});
  }
  const Bytes odd = Cat({MakeSubstream({.bytes = 701}, 1), MakeSubstream({.bytes = 30}, 2), {0}});
  const Bytes large = Cat({MakeSubstream({.longSizes = 1, .bytes = 300000}, 3),
                           MakeSubstream({.longSizes = 1, .bytes = 300}, 4)});
  struct Case {
    const char* what;
    Bytes input;
    std::optional<std::uint64_t> at;
    Form form = Form::k16be;
    std::uint64_t limit = 4 << 20;
  };
  const std::vector<Case> cases = {
      {"16be at 0", alone, 0},
      {"16be after 5 junk bytes", Cat({RandomBytes(5, 9), alone}), 5},
      {"16le after 3 junk bytes", Cat({RandomBytes(3, 9), InForm(alone, TestForm::k16le)}), 3,
       Form::k16le},
      {"16le, the second one a byte into its word", InForm(odd, TestForm::k16le), 0, Form::k16le},
      {"a substream of 300000 bytes", large, 0},
      {"after a damaged one", Cat({MakeSubstream({.bytes = 90}, 5), {1}, alone}), 91},
      {"one alone", MakeSubstream({}, 6), std::nullopt},
      {"a stream of core frames", MakeStream(FrameFields{}, 4, 7), std::nullopt},
      {"a DTS-HD stream", MakeHdStream(FrameFields{}, SubstreamFields{}, 4, 8), std::nullopt},
      {"14le after 2 junk bytes", Cat({RandomBytes(2, 9), InForm(alone, TestForm::k14le)}), 2,
       Form::k14le},
      {"14be", InForm(odd, TestForm::k14be), 0, Form::k14be},
      {"random bytes", RandomBytes(100000, 10), std::nullopt},
      {"starting at the limit", Cat({Bytes(1000, 0), alone}), std::nullopt, Form::k16be, 1000},
      {"starting before the limit", Cat({Bytes(999, 0), alone}), 999, Form::k16be, 1000},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {0, 1, 7, 1000, 4097}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      const Search search = SearchAll(c.input, piece, c.limit);
      ASSERT_EQ(search.found.has_value(), c.at.has_value());
      if (!c.at) continue;
      EXPECT_EQ(search.found->offset, *c.at);
      EXPECT_EQ(search.found->form, c.form);
      EXPECT_FALSE(search.searching);  // found before the end of the input
    }
  }
}

// A pair whose second substream is still to come at the end of the input is none, and a search
// past its limit stops asking for more.
TEST(SubstreamSearch, TheEndAndTheLimit) {
  const Bytes two = Cat({MakeSubstream({}, 1), MakeSubstream({}, 2)});
  EXPECT_FALSE(SearchAll(Bytes(two.begin(), two.begin() + 1000 + 9)).found);
  EXPECT_TRUE(SearchAll(Bytes(two.begin(), two.begin() + 1000 + 10)).found);
  EXPECT_FALSE(SearchAll(RandomBytes(5000, 3), 1000, 2000).searching);
  EXPECT_TRUE(SearchAll(RandomBytes(5000, 3), 1000, 6000).searching);
}

// Unless told otherwise, the search looks at pairs that start in the first 4 MiB, as dtscd(1)
// says of a stream of substreams alone.
TEST(SubstreamSearch, LooksAtTheFirst4MiBByDefault) {
  const Bytes two = Cat({MakeSubstream({}, 1), MakeSubstream({}, 2)});
  for (const std::uint64_t before : {(std::uint64_t{4} << 20) - 2, std::uint64_t{4} << 20}) {
    dts::SubstreamSearch search;
    search.Push(Bytes(before, 0));
    search.Push(two);
    search.Finish();
    EXPECT_EQ(search.Found().has_value(), before < (std::uint64_t{4} << 20)) << before;
  }
}

}  // namespace

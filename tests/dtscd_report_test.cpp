// The pieces of dtscd's reports that whole files cannot reach cheaply: JSON strings of every
// kind of byte, playing times, and the programmes a survey finds.
#include <gtest/gtest.h>

#include "dts_frames.h"
#include "format.h"
#include "json_writer.h"
#include "survey.h"

namespace {

TEST(JsonString, EscapesWhatJsonNeedsAndEveryByteThatIsNotUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  for (const Case& c : std::vector<Case>{
           {"", R"("")"},
           {"plain.dts", R"("plain.dts")"},
           {"a\"b\\c/d", R"("a\"b\\c/d")"},
           {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
           {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001F\x7f\""},
           {"caf\xc3\xa9 \xce\xb1 \xe6\x97\xa5 \xf0\x9f\x8e\xb5",
            "\"caf\xc3\xa9 \xce\xb1 \xe6\x97\xa5 \xf0\x9f\x8e\xb5\""},
           {"caf\xe9", R"("caf\u00E9")"},                          // Latin-1
           {"\xc3", R"("\u00C3")"},                                // cut short at the end
           {"\xc3x", R"("\u00C3x")"},                              // cut short before ASCII
           {"\xe2\x82", R"("\u00E2\u0082")"},                      // cut short, three bytes
           {"\xc0\xaf", R"("\u00C0\u00AF")"},                      // overlong "/"
           {"\xe0\x80\xaf", R"("\u00E0\u0080\u00AF")"},            // overlong, three bytes
           {"\xed\xa0\x80", R"("\u00ED\u00A0\u0080")"},            // a surrogate (WTF-8)
           {"\xe0\xa4\x85", "\"\xe0\xa4\x85\""},                   // the least lead of three
           {"\xf4\x90\x80\x80", R"("\u00F4\u0090\u0080\u0080")"},  // beyond U+10FFFF
           {"\xf5\x80\x80\x80", R"("\u00F5\u0080\u0080\u0080")"},  // a lead byte of nothing
           {"\x80\xbf\xfe\xff", R"("\u0080\u00BF\u00FE\u00FF")"},  // stray bytes
       }) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.json;
  }
}

// What a text report prints of a title or a name: nothing that a terminal takes for a control.
TEST(Printable, EscapesControlsAndEveryByteThatIsNotUtf8) {
  struct Case {
    std::string text;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"AC\\DC \"Live\" caf\xc3\xa9 \xe6\x97\xa5", "AC\\DC \"Live\" caf\xc3\xa9 \xe6\x97\xa5"},
           {"\x1b]0;owned\x07", R"(\x1B]0;owned\x07)"},  // a window's title set
           {"\x1b[2J\x1b[H", R"(\x1B[2J\x1B[H)"},        // the screen cleared
           {std::string("a\x00\tb\x7f", 5), R"(a\x00\x09b\x7F)"},
           {"\xc2\x9b"
            "2J \xc2\x85 \xc2\xa0",
            "\\u009B2J \\u0085 \xc2\xa0"},       // C1, then NBSP
           {"caf\xe9 \xc3", R"(caf\xE9 \xC3)"},  // Latin-1; cut short
           {"\xed\xa0\x80", R"(\xED\xA0\x80)"},  // a surrogate
       }) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
  }
}

TEST(JsonWriter, NestsAndSeparates) {
  JsonWriter json;
  json.BeginArray();
  json.BeginObject();
  json.Key("a");
  json.Number(std::uint64_t{1});
  json.Key("b");
  json.BeginArray();
  json.EndArray();
  json.Key("c");
  json.Number(1234.8);
  json.Key("d");
  json.Null();
  json.EndObject();
  json.Bool(false);
  json.EndArray();
  EXPECT_EQ(json.Text(),
            "[\n  {\n    \"a\": 1,\n    \"b\": [],\n    \"c\": 1234.8,\n    \"d\": null\n  },\n"
            "  false\n]\n");
}

TEST(PlayingTime, MinutesSecondsAndMilliseconds) {
  EXPECT_EQ(PlayingTime(0), "0:00.000");
  EXPECT_EQ(PlayingTime(4.6439909), "0:04.644");
  EXPECT_EQ(PlayingTime(59.9996), "1:00.000");
  EXPECT_EQ(PlayingTime(4800), "80:00.000");
}

// A survey parts programmes at pauses and at changes of stream, keeps padding inside them, and
// drops a single frame unlike both its neighbours (back to back, or across padding).
TEST(Survey, ProgrammesPausesPaddingAndADamagedFrame) {
  FrameFields surround;
  surround.amode = 9;
  surround.lff = 1;
  FrameFields odd = surround;
  odd.amode = 5;  // one frame's arrangement damaged
  const Bytes padding(4, 0);
  const Bytes input =
      Cat({MakeStream({}, 3, 1), Bytes(5000, 0), MakeStream({}, 2, 10), MakeStream(surround, 2, 20),
           padding, MakeFrame(odd, 30), padding, MakeStream(surround, 2, 40)});
  Survey survey;
  dts::Scanner scanner(survey, dts::kAllForms, false);
  scanner.Push(input);
  scanner.Finish();
  survey.Finish();
  const StreamFacts& f = survey.Facts();
  EXPECT_EQ(f.frames, 9u);
  EXPECT_EQ(f.damagedFrames, 1u);
  EXPECT_EQ(f.brokenStretches, 1u);
  EXPECT_EQ(f.firstBroken, 3 * 1792 + 5000 + 4 * 1792 + 4);
  EXPECT_EQ(f.pauses, 1u);
  EXPECT_EQ(f.paddingBytes, 8u);
  ASSERT_EQ(f.programmeCount, 3u);
  ASSERT_EQ(f.programmes.size(), 3u);
  const std::uint64_t starts[] = {0, 3 * 1792 + 5000, 3 * 1792 + 5000 + 2 * 1792};
  const std::uint64_t frames[] = {3, 2, 4};
  const int channels[] = {2, 2, 6};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.programmes[i].offset, starts[i]) << i;
    EXPECT_EQ(f.programmes[i].frames, frames[i]) << i;
    EXPECT_EQ(f.programmes[i].header.TotalChannels(), channels[i]) << i;
  }
  EXPECT_EQ(f.programmes[1].samplesBefore, 3u * 512);
}

}  // namespace

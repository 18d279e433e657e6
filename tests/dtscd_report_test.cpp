// The pieces of dtscd's reports that whole files cannot reach cheaply: JSON strings of every
// kind of byte, and the summary of an album too long for a disc.
#include <gtest/gtest.h>

#include "format.h"
#include "json_writer.h"
#include "report.h"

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

FileReport Ready(double seconds) {
  FileReport r;
  r.readable = true;
  r.form = dts::Form::k16be;
  r.facts.frames = 1;
  r.facts.first.sampleRate = 1000;
  r.facts.samples = static_cast<std::uint64_t>(seconds * 1000);
  return r;
}

TEST(SummaryLine, SaysWhichDiscsTheReadyFilesFit) {
  FileReport notReady = Ready(4000);
  notReady.problems = {Problem::kCdRate};
  struct Case {
    std::vector<double> seconds;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {{100, 4340},
            "total: 2 of 3 files CD-ready, playing 74:00.000: fits on a 74- and on "
            "an 80-minute disc\n"},
           {{100, 4340.001},
            "total: 2 of 3 files CD-ready, playing 74:00.001: too long for a "
            "74-minute disc, fits on an 80-minute disc\n"},
           {{4800},
            "total: 1 of 2 files CD-ready, playing 80:00.000: too long for a 74-minute "
            "disc, fits on an 80-minute disc\n"},
           {{4000, 801},
            "total: 2 of 3 files CD-ready, playing 80:01.000: too long for a 74- "
            "and for an 80-minute disc\n"},
       }) {
    std::vector<FileReport> reports;
    for (const double s : c.seconds) reports.push_back(Ready(s));
    reports.push_back(notReady);
    EXPECT_EQ(SummaryLine(reports), c.line);
  }
}

TEST(PlayingTime, MinutesSecondsAndMilliseconds) {
  EXPECT_EQ(PlayingTime(0), "0:00.000");
  EXPECT_EQ(PlayingTime(4.6439909), "0:04.644");
  EXPECT_EQ(PlayingTime(59.9996), "1:00.000");
  EXPECT_EQ(PlayingTime(4800), "80:00.000");
}

}  // namespace

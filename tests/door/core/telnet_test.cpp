// The telnet filter: commands stripped from the caller's input wherever the reads split
// them, 255 doubled on output; and a telnet Enter, after the filter and the key reader's
// line ends, one CR.
#include "door/core/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/caller_keys.h"

namespace door {
namespace {

// A table of raw input and expected output is run through TelnetFilter with different splits of
// the same bytes. FeedInPieces keeps one filter for the whole input, so a command or a CR cut in
// two depends on the state the filter carries from one Feed to the next. The output has to be the
// same for a single read, for a cut at any position and for one byte per read. Two further tests
// cover a subnegotiation that is never closed and the doubling of 255 on output.
struct FilterCase {
  const char* name;
  std::string in;
  std::string out;
};

const std::string kIac = "\xff";
const std::string kSb = "\xfa";
const std::string kSe = "\xf0";

std::vector<FilterCase> FilterCases() {
  using namespace std::string_literals;
  return {
      {"plain data", "Hello 7\r", "Hello 7\r"},
      {"escaped 255 is data", "a"s + kIac + kIac + "b",
       "a\xff"
       "b"},
      {"WILL WONT DO DONT dropped", "x\xff\xfb\x01\xff\xfc\x03\xff\xfd\x18\xff\xfe\x1fy", "xy"},
      {"option byte 255 after DO is not data", "\xff\xfd\xffz", "z"},
      {"subnegotiation dropped", "A"s + kIac + kSb + "\x18\x00VT100" + kIac + kSe + "B", "AB"},
      {"IAC IAC inside SB stays in SB",
       "A"s + kIac + kSb + "\x1f" + kIac + kIac + "q" + kIac + kSe + "B", "AB"},
      {"SE byte alone inside SB does not end it", "A"s + kIac + kSb + "x\xf0y" + kIac + kSe + "B",
       "AB"},
      {"other commands dropped",
       "1\xff\xf1"
       "2\xff\xf9"
       "3\xff\xf6"
       "4",
       "1234"},
      {"CR NUL is data", "Y\r"s + '\0' + "N", "Y\r"s + '\0' + "N"},
      {"LF alone is data", "a\nb", "a\nb"},
      {"NUL alone is data", "a"s + '\0' + "b", "a"s + '\0' + "b"},
      {"CR then a command then LF", "\r\xff\xf1\n", "\r\n"},
  };
}

// The bytes of `in` read in the pieces `cuts` gives, through the telnet filter and, with
// `lineEnds`, then the key reader's line-end fold, as a telnet link reads them.
std::string FeedInPieces(const std::string& in, const std::vector<size_t>& cuts,
                         bool lineEnds = false) {
  TelnetFilter filter;
  LineEndFilter enters;
  std::string out;
  size_t from = 0;
  auto feed = [&](std::string_view piece) {
    std::string data;
    filter.Feed(piece, data);
    if (lineEnds) enters.Feed(data);
    out += data;
  };
  for (const size_t cut : cuts) {
    feed(std::string_view(in).substr(from, cut - from));
    from = cut;
  }
  feed(std::string_view(in).substr(from));
  return out;
}

TEST(TelnetFilter, StripsCommandsInOneRead) {
  for (const FilterCase& c : FilterCases()) {
    EXPECT_EQ(FeedInPieces(c.in, {}), c.out) << c.name;
  }
}

TEST(TelnetFilter, SameResultWhereverTheReadsSplit) {
  for (const FilterCase& c : FilterCases()) {
    // Cuts at 0 and at the full length are included, so an empty read before or after the data is
    // tried too.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      EXPECT_EQ(FeedInPieces(c.in, {cut}), c.out) << c.name << ", cut at " << cut;
    }
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < c.in.size(); ++cut) everyByte.push_back(cut);
    EXPECT_EQ(FeedInPieces(c.in, everyByte), c.out) << c.name << ", one byte per read";
  }
}

// A telnet Enter is one CR once the line ends are folded, wherever the reads split it,
// a command between its CR and its LF too.
TEST(TelnetFilter, EnterIsOneCrAfterTheLineEnds) {
  using namespace std::string_literals;
  const FilterCase cases[] = {
      {"CR NUL is one CR", "Y\r"s + '\0' + "N", "Y\rN"},
      {"CR LF is one CR", "Y\r\nN", "Y\rN"},
      {"CR CR LF keeps both CRs", "\r\r\n", "\r\r"},
      {"CR then a command then LF", "\r\xff\xf1\n", "\r"},
  };
  for (const FilterCase& c : cases) {
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      EXPECT_EQ(FeedInPieces(c.in, {cut}, /*lineEnds=*/true), c.out)
          << c.name << ", cut at " << cut;
    }
  }
}

TEST(TelnetFilter, UnclosedSubnegotiationGivesInputBackEventually) {
  TelnetFilter filter;
  std::string out;
  filter.Feed(kIac + kSb + "\x18", out);
  filter.Feed(std::string(10000, 'x'), out);  // no IAC SE ever comes
  // What became of the long run is left open; the test asks only that later input gets through.
  out.clear();
  filter.Feed("Q", out);
  EXPECT_EQ(out, "Q");
}

TEST(TelnetFilter, EscapeOutputDoublesEvery255) {
  EXPECT_EQ(TelnetFilter::EscapeOutput("plain"), "plain");
  // A single 255 becomes two and a pair becomes four, since each byte is doubled by itself.
  EXPECT_EQ(TelnetFilter::EscapeOutput("a\xff"
                                       "b\xff\xff"),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
  EXPECT_EQ(TelnetFilter::EscapeOutput(""), "");
}

}  // namespace
}  // namespace door

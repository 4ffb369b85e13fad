// The door's number readers over one scanner, each with its own rules: the texts of the
// data files (TextNumber), the player file's wide fields (WideNumber), the drop files
// (DropFileNumber) and the day typed at the scoreboard (TypedNumber). The inputs are
// where their rules part: the blanks skipped, "+", the fraction and its rounding, and
// what a number too big for the reader becomes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "door/core/dropfile.h"
#include "door/core/util.h"
#include "standings/player_file.h"
#include "standings/scoreboard.h"

namespace standings {
namespace {

struct ReaderCase {
  std::string text;
  int text16;  // TextNumber
  int64_t wide;
  int dropFile;
  double typed;
};

constexpr int64_t kWideCap = int64_t{1} << 40;

TEST(NumberReaders, EachKeepsItsOwnRules) {
  const std::vector<ReaderCase> cases = {
      {"", 0, 0, 0, 0},
      {" 7", 7, 7, 7, 7},
      {"\t7", 7, 7, 7, 0},  // a tab: a blank to all but the typed day
      {"\x01"
       "7",
       7, 7, 0, 0},        // a control code: a blank to the file fields only
      {"+7", 0, 0, 7, 7},  // "+": a sign to the drop files and the typed day
      {"-7", -7, -7, -7, -7},
      {"- 7", 0, 0, 0, 0},
      {"7.5", 7, 7, 8, 7.5},  // the drop files round halves away from zero
      {"7.49", 7, 7, 7, 7.49},
      {"-2.5", -2, -2, -3, -2.5},
      {".5", 0, 0, 1, 0.5},
      {"5.", 5, 5, 5, 5},
      {"1.2.3", 1, 1, 1, 1.2},
      {"1e5", 1, 1, 1, 1},
      {"32768", -32768, 32768, 32768, 32768},  // TextNumber wraps at 16 bits
      {"3000000000", 24064, 3'000'000'000, INT_MAX, 1e9},
      {"99999999999999999999", -1, kWideCap, INT_MAX, 1e9},
      {"-99999999999999999999", 1, -kWideCap, INT_MIN, -1e9},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(door::TextNumber(c.text), c.text16) << '"' << c.text << '"';
    EXPECT_EQ(WideNumber(c.text), c.wide) << '"' << c.text << '"';
    EXPECT_EQ(door::DropFileNumber(c.text), c.dropFile) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(TypedNumber(c.text), c.typed) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace standings

// Scoring of a rack: rising pairs, sets of three in a row, the perfect rack, pile credit.
#include "game/scoring.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace game {
namespace {

using Rack = std::array<int, kRackCards>;

struct ScoreCase {
  const char* name;
  Rack values;  // card A first
  int deckPos;
  int points;
  int ascending;
  int sets;
  bool perfect;
};

// Expected values worked out by hand: 20 per rising pair, 100 per set, 100 for a
// perfect rack, 5 x (26 - deckPos) for the pile.
const ScoreCase kCases[] = {
    // Four consecutive (11-14) then rising with gaps: one set, perfect.
    {"FourConsecutiveIsOneSet",
     {11, 12, 13, 14, 20, 25, 30, 35, 40, 45},
     11,
     180 + 100 + 100 + 75,
     9,
     1,
     true},
    // Five consecutive: two sets.
    {"FiveConsecutiveAreTwoSets",
     {11, 12, 13, 14, 15, 25, 30, 35, 40, 45},
     11,
     180 + 200 + 100 + 75,
     9,
     2,
     true},
    // Seven consecutive: three sets.
    {"SevenConsecutiveAreThreeSets",
     {1, 2, 3, 4, 5, 6, 7, 20, 30, 40},
     20,
     180 + 300 + 100 + 30,
     9,
     3,
     true},
    // Nine consecutive: four sets.
    {"NineConsecutiveAreFourSets",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 40},
     25,
     180 + 400 + 100 + 5,
     9,
     4,
     true},
    // Ten consecutive after the first draw: the worked value 755.
    {"TenConsecutiveScore755", {21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, 11, 755, 9, 4, true},
    // One set made perfect by the first draw: the worked value 455.
    {"OneSetPerfectAtFirstDraw", {2, 5, 9, 10, 11, 20, 30, 40, 45, 50}, 11, 455, 9, 1, true},
    // All rising but no three in a row: 180 + pile, not perfect.
    {"AscendingWithoutSetIsNotPerfect",
     {2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
     11,
     180 + 75,
     9,
     0,
     false},
    // Pairs of consecutive numbers separated by gaps never make a set.
    {"ConsecutivePairsAreNoSet", {1, 2, 4, 5, 7, 8, 10, 11, 13, 14}, 11, 180 + 75, 9, 0, false},
    // Two separate runs count separately.
    {"SeparateRunsCountSeparately",
     {5, 6, 7, 20, 21, 22, 30, 35, 40, 45},
     11,
     180 + 200 + 100 + 75,
     9,
     2,
     true},
    // A set with a falling pair elsewhere: the set counts, the rack is not perfect.
    {"SetWithFallingPairIsNotPerfect",
     {10, 11, 12, 5, 30, 35, 40, 45, 48, 50},
     11,
     160 + 100 + 75,
     8,
     1,
     false},
    // Falling from A to J: the pile credit alone.
    {"FallingRackScoresPileCreditOnly",
     {50, 45, 40, 35, 30, 25, 20, 15, 10, 5},
     11,
     75,
     0,
     0,
     false},
    // After the fifteenth draw a perfect rack still counts, with a pile credit of 5.
    {"PerfectAtLastDraw",
     {1, 2, 3, 10, 15, 20, 25, 30, 35, 40},
     25,
     180 + 100 + 100 + 5,
     9,
     1,
     true},
    // A run broken by a falling card: 3 4 5 is a set, then 1 2 is only a pair.
    {"RunBrokenByFallingCard", {3, 4, 5, 1, 2, 9, 12, 15, 18, 21}, 15, 160 + 100 + 55, 8, 1, false},
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreRackValuesTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreRackValuesTest, ScoresAsWorkedOut) {
  const ScoreCase& c = GetParam();
  const RackScore score = ScoreRackValues(c.values, c.deckPos);
  EXPECT_EQ(score.points, c.points);
  EXPECT_EQ(score.ascending, c.ascending);
  EXPECT_EQ(score.sets, c.sets);
  EXPECT_EQ(score.perfect, c.perfect);
}

INSTANTIATE_TEST_SUITE_P(Racks, ScoreRackValuesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetMessageTest, EachSetCountHasItsTextWithinColumns17To28) {
  struct {
    int sets;
    const char* text;
    int col;
  } const expected[] = {
      {1, "YES!", 18},
      {2, "YES! YES!", 18},
      {3, "-*- WOW! -*-", 17},
  };
  for (const auto& e : expected) {
    const SetMessage message = SetMessageFor(e.sets);
    EXPECT_EQ(message.text, e.text) << e.sets;
    EXPECT_EQ(message.col, e.col) << e.sets;
  }
  // Four sets: a message of its own that stays inside the set message area.
  const SetMessage four = SetMessageFor(4);
  EXPECT_FALSE(four.text.empty());
  EXPECT_NE(four.text, SetMessageFor(3).text);
  EXPECT_GE(four.col, 17);
  EXPECT_LE(four.col + static_cast<int>(four.text.size()) - 1, 28);
  EXPECT_TRUE(SetMessageFor(0).text.empty());
}

}  // namespace
}  // namespace game

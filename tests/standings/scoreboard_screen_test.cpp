// The scoreboard on the screen: pages, the X key, MonthTop and the bulletin file.
#include <gtest/gtest.h>

#include "door/runtime/context.h"
#include "standings/bulletin.h"
#include "standings/player_file.h"
#include "standings/standings.h"
#include "standings_fixture.h"
#include "testing/harness.h"

namespace standings {
namespace {

using testing::FileLines;
using testing::RecordWith;
using testing::WritePlayerFile;

const std::string kHeader = BuildHeader("0326", "CAROL", "880", "Lumo Vartell", "30000");
const std::string kClosingLine = "\x1b[1;35;44m" + std::string(79, '\xCD');

class Scoreboard : public ::testing::Test {
 protected:
  door::testing::Scenario scenario;  // 03-10-2026
  std::string MonthTop = "unchanged";

  // Players "P01".."Pnn"; the first `scoring` of them score 10 * i on day i (so each
  // holds that day's high), the rest nothing.
  void Players(int count, int scoring) {
    std::vector<std::string> records;
    for (int i = 1; i <= count; ++i) {
      const std::string name = std::string(i < 10 ? "P0" : "P") + std::to_string(i);
      records.push_back(i <= scoring ? RecordWith(name, {{i, 1, 10 * i}}) : NewRecord(name));
    }
    WritePlayerFile(scenario, kHeader, records);
  }
  void Show(const std::string& flags) { ShowScoreboard(scenario.ctx, flags, MonthTop); }
  std::string ScreenRow(int row) const { return scenario.Text(row, 1, 77); }
};

TEST_F(Scoreboard, TwentyScoringPlayersTakeTwoPages) {
  Players(20, 20);
  scenario.CallerTypes("qq");
  Show("0000N310NS");
  EXPECT_TRUE(scenario.waiter.Done()) << "both pages wait for a key";
  // Page 2 stays on the screen: ranks 13 to 20, P08 (80 + 100) down to P01 (10 + 100).
  EXPECT_EQ(scenario.Text(11, 1, 32), "  13   P08" + std::string(21, ' ') + "1");
  EXPECT_EQ(scenario.Text(11, 72, 6), "   180");
  EXPECT_EQ(scenario.Text(18, 1, 32), "  20   P01" + std::string(21, ' ') + "1");
  EXPECT_EQ(ScreenRow(19), std::string(77, ' '));
  // Later pages show the header values in 0 on 2.
  EXPECT_EQ(scenario.Text(6, 56, 5), "CAROL");
  EXPECT_EQ(scenario.CellAt(6, 56).fg, 0);
  EXPECT_EQ(scenario.CellAt(6, 56).bg, 2);
  EXPECT_EQ(MonthTop, "P20                    300");
  EXPECT_FALSE(scenario.dir.Exists(kBulletinFileName)) << "flag S writes no bulletin";
}

TEST_F(Scoreboard, FifteenRecordsFiveScoringGiveAnEmptySecondPage) {
  Players(15, 5);
  scenario.CallerTypes("qq");
  Show("0000N310NF");  // position 10: the hand is finished
  EXPECT_TRUE(scenario.waiter.Done());
  EXPECT_EQ(ScreenRow(11), std::string(77, ' '));  // the empty page 2
  EXPECT_EQ(scenario.Text(9, 1, 5), " RANK");
  const std::vector<std::string> lines = FileLines(scenario, kBulletinFileName);
  ASSERT_EQ(lines.size(), 17u);  // 10 heading lines, 5 rows, the closing two
  EXPECT_EQ(lines[14].substr(0, 20), "\x1b[1;32;44m   5   P01");
  EXPECT_EQ(lines[15], kClosingLine);
  EXPECT_EQ(lines[16], "");
}

TEST_F(Scoreboard, TheBulletinListsTheTopTenOfTwelve) {
  Players(12, 12);
  scenario.CallerTypes("q");
  Show("0000N310NQ");
  const std::vector<std::string> lines = FileLines(scenario, kBulletinFileName);
  ASSERT_EQ(lines.size(), 22u);
  // The rows are the first ten ranks exactly as shown on the screen.
  for (int rank = 1; rank <= 10; ++rank) {
    EXPECT_EQ(lines[9 + rank], "\x1b[1;32;44m" + ScreenRow(10 + rank) + "  \x1b[44m");
  }
  EXPECT_EQ(scenario.Text(22, 1, 4), "  12");
  EXPECT_EQ(lines[20], kClosingLine);
  EXPECT_EQ(MonthTop, "P12                    220");
}

TEST_F(Scoreboard, NobodyScoringGivesAHeadingOnlyBulletinAndNobodyOnTop) {
  Players(3, 0);
  scenario.CallerTypes("q");
  Show("0000N310NF");
  EXPECT_EQ(MonthTop, "nobody                   0");
  EXPECT_EQ(FileLines(scenario, kBulletinFileName).size(), 10u);
  EXPECT_EQ(ScreenRow(11), std::string(77, ' '));
}

TEST_F(Scoreboard, ViewingAnotherDayChangesTheRowsButNotTheBulletin) {
  WritePlayerFile(
      scenario, kHeader,
      {RecordWith("AMY", {{3, 1, 75}, {10, 1, 20}}), RecordWith("BEN", {{10, 2, 190}})});
  scenario.CallerTypes("x3\rq");
  Show("0000N310NF");
  EXPECT_TRUE(scenario.waiter.Done());
  // The 3rd's date over the TODAY'S heading and its scores in the column.
  EXPECT_EQ(scenario.Text(8, 37, 10), "03-03-2026");
  EXPECT_EQ(scenario.CellAt(8, 37).fg, 14);
  EXPECT_EQ(scenario.Text(11, 1, 10), "   1   BEN");
  EXPECT_EQ(scenario.Text(11, 39, 4), "   0");
  EXPECT_EQ(scenario.Text(12, 39, 4), "  75");
  // The bulletin keeps today's scores (the 10th) from before the X.
  const std::vector<std::string> lines = FileLines(scenario, kBulletinFileName);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[10].substr(10 + 38, 4), " 190");
  EXPECT_EQ(lines[11].substr(10 + 38, 4), "  20");
}

TEST_F(Scoreboard, MakingUpTheThirdShowsTheThirdsScoresAndDate) {
  WritePlayerFile(scenario, kHeader, {RecordWith("AMY", {{3, 1, 75}, {10, 1, 20}})});
  scenario.CallerTypes("q");
  Show("0000N303NN");
  EXPECT_EQ(scenario.Text(8, 37, 10), "03-03-2026");
  EXPECT_EQ(scenario.Text(11, 39, 4), "  75");
}

TEST_F(Scoreboard, AnXAnsweredWithNothingMovesOn) {
  Players(2, 2);
  scenario.CallerTypes("X\r");
  Show("0000N310NN");
  EXPECT_TRUE(scenario.waiter.Done()) << "the empty answer ended the last page";
  EXPECT_EQ(scenario.Text(8, 38, 7), "TODAY'S");
}

// The day typed after X is read as a number with its sign and fraction, then rounded: only
// an answer that reads as 0 leaves the viewed day alone.
struct ViewedDayCase {
  const char* name;
  const char* typed;
  const char* dateShown;  // over the TODAY'S heading
  const char* amysScore;  // AMY's TODAY'S SCORE field
};

class ViewedDayAnswer : public Scoreboard, public ::testing::WithParamInterface<ViewedDayCase> {};

TEST_P(ViewedDayAnswer, IsReadAsANumberAndRounded) {
  WritePlayerFile(scenario, kHeader, {RecordWith("AMY", {{1, 1, 40}, {3, 1, 75}, {10, 1, 20}})});
  scenario.CallerTypes(std::string("x") + GetParam().typed + "\rq");
  Show("0000N310NN");
  EXPECT_TRUE(scenario.waiter.Done());
  EXPECT_EQ(scenario.Text(8, 37, 10), GetParam().dateShown);
  EXPECT_EQ(scenario.Text(11, 39, 4), GetParam().amysScore);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ViewedDayAnswer,
    ::testing::Values(ViewedDayCase{"PlusSign", "+3", "03-03-2026", "  75"},
                      ViewedDayCase{"TrailingLetter", "3x", "03-03-2026", "  75"},
                      ViewedDayCase{"FractionRoundsUp", ".6", "03-01-2026", "  40"},
                      ViewedDayCase{"FractionRoundsToZero", ".4", "03-00-2026", "    "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scoreboard, NamesFromTheFileAreNeverMarkup) {
  std::string odd = RecordWith("X", {{10, 1, 50}});
  odd.replace(0, 20, std::string("||E0\x1b[5mEVIL") + std::string(8, ' '));
  WritePlayerFile(scenario, BuildHeader("0326", "||C0\x07WINNER", "10", "Lumo", "30000"), {odd});
  scenario.CallerTypes("q");
  Show("0000N310NF");
  EXPECT_EQ(scenario.Text(11, 8, 20), "||E0?[5mEVIL        ");
  EXPECT_EQ(scenario.Text(6, 56, 11), "||C0?WINNER");
  const std::string bulletin = scenario.dir.Read(kBulletinFileName);
  EXPECT_NE(bulletin.find("||E0 [5mEVIL"), std::string::npos);
  EXPECT_EQ(bulletin.find("\x1b[5m"), std::string::npos);
  EXPECT_EQ(bulletin.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace standings

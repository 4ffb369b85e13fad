// The monthly standings as pure computations, the display row and the bulletin bytes.
#include "standings/scoreboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "standings/bulletin.h"
#include "standings/player_file.h"

namespace standings {
namespace {

// A record with the given day totals (day -> total) and one hand on each such day.
std::string RecordWith(const std::string& name, std::initializer_list<std::pair<int, int>> days) {
  // Starts from a blank record, so days that are not listed keep the empty slot NewRecord gives
  // them. A day listed twice keeps the later total, because ReplaceDaySlot replaces the slot.
  std::string record = NewRecord(name);
  for (const auto& [day, total] : days) {
    std::string text = std::to_string(total);
    // The slot's total is right-justified in four characters, 75 becoming two blanks and "75". A
    // total may therefore take at most four characters, sign included: with a longer one the
    // unsigned subtraction wraps round and the string constructor throws.
    record = ReplaceDaySlot(record, day, "1", std::string(4 - text.size(), ' ') + text);
  }
  return record;
}

// Each player holds the high of one day, so both reach 300 + 100 = 400 and only file order
// separates them. The second argument of ComputeStandings is today and the third the viewed day;
// both are the 2nd here, when A has not played.
TEST(Standings, TwoPlayersWithOneDailyHighEach) {
  const std::vector<std::string> records = {RecordWith("A", {{1, 300}}),
                                            RecordWith("B", {{2, 300}})};
  const std::vector<Standing> standings = ComputeStandings(records, 2, 2);
  for (const Standing& s : standings) {
    EXPECT_EQ(s.monthTotal, 300);
    EXPECT_EQ(s.daysPlayed, 1);
    EXPECT_EQ(s.bonus, 100);
    EXPECT_EQ(s.net, 400);
  }
  EXPECT_EQ(standings[0].todayText, "0");
  EXPECT_EQ(standings[1].todayText, "300");
  EXPECT_EQ(RankingOrder(standings), (std::vector<size_t>{0, 1}));  // A: earlier in the file
  // The MonthTop text is 26 characters: the name filled to 20, then the net score right-justified
  // in 6.
  EXPECT_EQ(MonthTopOf(standings), "A                      400");
}

// The bonus for a day is not shared: with 200 each on the 4th, FIRST nets 300 and SECOND 200, so
// the ranking follows from the net scores and not from a tie.
TEST(Standings, ATiedDailyHighGoesToTheEarlierRecordOnly) {
  const std::vector<std::string> records = {RecordWith("FIRST", {{4, 200}}),
                                            RecordWith("SECOND", {{4, 200}})};
  const std::vector<Standing> standings = ComputeStandings(records, 4, 4);
  EXPECT_EQ(standings[0].bonus, 100);
  EXPECT_EQ(standings[1].bonus, 0);
  EXPECT_EQ(RankingOrder(standings), (std::vector<size_t>{0, 1}));
}

// A day on which nobody scores above zero gives no bonus, which is why IDLE stays at 0. NEG keeps
// the highs of days 1 and 2, so its net is 0 + 200, while LOW has 10 + 100 = 110.
TEST(Standings, OnlyScoresAboveZeroEarnAHighAndRank) {
  std::string negative = RecordWith("NEG", {{1, 300}, {2, 300}});
  negative = ReplaceDaySlot(negative, 3, "1", "-600");  // month total 0, two daily highs
  const std::vector<std::string> records = {NewRecord("IDLE"), negative,
                                            RecordWith("LOW", {{4, 10}})};
  const std::vector<Standing> standings = ComputeStandings(records, 1, 1);
  EXPECT_EQ(standings[0].net, 0);
  EXPECT_EQ(standings[0].bonus, 0);
  EXPECT_EQ(standings[1].monthTotal, 0);
  EXPECT_EQ(standings[1].net, 200);
  EXPECT_EQ(standings[2].net, 110);
  // NEG has the best net score but no month total: the ranking run stops there, so LOW
  // is not listed either, and nobody heads the month.
  EXPECT_TRUE(RankingOrder(standings).empty());
  EXPECT_EQ(MonthTopOf(standings), "nobody                   0");
  EXPECT_EQ(MonthTopOf(ComputeStandings({NewRecord("IDLE")}, 1, 1)), kNobodyMonthTop);
}

// The ranking as the door first ran it, a selection: repeatedly the unplaced player with
// the highest net score above 0 (the earliest on a tie), stopping at a month total of 0.
// Kept here as the reference RankingOrder must agree with.
std::vector<size_t> SelectionRankingOrder(const std::vector<Standing>& standings) {
  // Records are marked as placed instead of being removed, so the indexes returned still refer to
  // the caller's list. Each pass places one player or returns, which bounds the outer loop.
  std::vector<bool> placed(standings.size(), false);
  std::vector<size_t> order;
  for (;;) {
    // An index one past the end stands for "no candidate yet".
    size_t best = standings.size();
    for (size_t r = 0; r < standings.size(); ++r) {
      if (placed[r] || standings[r].net <= 0) continue;
      // The comparison must stay strict: with >= a later record would take the place of an earlier
      // one with the same net score.
      if (best == standings.size() || standings[r].net > standings[best].net) best = r;
    }
    // Only a month total of exactly 0 stops the run. A player at -2 with a bonus of 100 nets 98
    // and is still ranked.
    if (best == standings.size() || standings[best].monthTotal == 0) return order;
    placed[best] = true;
    order.push_back(best);
  }
}

// Random standings with many ties, net scores at and below 0 and month totals of 0 (a
// bonus alone), in small and large files: the sort gives the selection's order exactly.
TEST(Standings, RankingOrderIsTheSelectionsOrder) {
  // A seed given in the environment repeats a failed run; otherwise each run draws a new one. The
  // standard leaves the distributions' algorithms to the library, so a replay needs the same
  // standard library, and adding or reordering draws below changes what a seed produces.
  const char* given = std::getenv("TAVI_TEST_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) +
               ", replay with TAVI_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (int trial = 0; trial < 400; ++trial) {
    // The first 380 tries stay at 40 players or fewer, including none at all; the last 20 may go
    // up to 2000, which keeps the quadratic reference affordable.
    const size_t players =
        std::uniform_int_distribution<size_t>(0, trial < 380 ? 40 : 2000)(random);
    // Few distinct scores make ties common; some tries have a wide spread instead.
    const int64_t spread = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 100000 : 6;
    // With the narrow spread there are nine scores, -2 to 6, and three bonuses, so at most 27
    // different net scores: a list of 28 or more players must contain a tie.
    std::uniform_int_distribution<int64_t> score(-2, spread);
    std::uniform_int_distribution<int> zeroTotal(0, 9);
    std::vector<Standing> standings(players);
    for (Standing& standing : standings) {
      // About one player in ten is forced to 0. Together with a bonus this gives a positive net
      // score and no month total, the case that cuts the ranking short.
      standing.monthTotal = zeroTotal(random) == 0 ? 0 : score(random);
      standing.bonus = std::uniform_int_distribution<int>(0, 2)(random) * 100;
      standing.net = standing.monthTotal + standing.bonus;
    }
    ASSERT_EQ(RankingOrder(standings), SelectionRankingOrder(standings))
        << "try " << trial << ", " << players << " players";
  }
}

// 31 days of 9999 make 309969, far beyond the 65535 a 16-bit number can hold. All 31 daily highs
// add 3100, and the resulting 313069 exactly fills the six places of MonthTop.
TEST(Standings, MonthTotalsDoNotWrapAtSixteenBits) {
  std::string record = NewRecord("MAX");
  for (int day = 1; day <= 31; ++day) record = ReplaceDaySlot(record, day, "9", "9999");
  const std::vector<Standing> standings = ComputeStandings({record}, 1, 1);
  EXPECT_EQ(standings[0].monthTotal, 309969);
  EXPECT_EQ(standings[0].net, 309969 + 3100);
  EXPECT_EQ(MonthTopOf(standings), "MAX                 313069");
}

// Today and the viewed day are read independently from the same record. A viewed day outside the
// month, such as 45, gives four blanks and not "0", so the column looks empty.
TEST(Standings, TodayAndViewedDayTexts) {
  const std::vector<std::string> records = {RecordWith("A", {{3, 75}, {10, 5}})};
  const Standing inMonth = ComputeStandings(records, 10, 3)[0];
  EXPECT_EQ(inMonth.todayText, "5");
  EXPECT_EQ(inMonth.viewedText, "75");
  const Standing outside = ComputeStandings(records, 10, 45)[0];
  EXPECT_EQ(outside.viewedText, "    ");
}

// The last argument of ScoreRow chooses the day score: true shows todayText, false viewedText. The
// offsets below count from 0, so each is one less than the screen column named beside it.
TEST(ScoreRows, FieldsStandUnderTheirHeadings) {
  Standing standing;
  standing.name = "ALICE               ";
  standing.daysPlayed = 3;
  standing.todayText = "120";
  standing.viewedText = "7";
  standing.monthTotal = 450;
  standing.bonus = 200;
  standing.net = 650;
  const std::string row = ScoreRow(1, standing, true);
  EXPECT_EQ(row, "  " + std::string(" 1") + "   " + standing.name + "   " + " 3" + "      " +
                     " 120" + "      " + "   450" + "      " + " 200" + "       " + "   650");
  EXPECT_EQ(row.size(), 77u);
  EXPECT_EQ(row.substr(2, 2), " 1");  // rank, columns 3-4
  EXPECT_EQ(row.substr(7, 20), standing.name);
  EXPECT_EQ(row.substr(30, 2), " 3");      // days, 31-32
  EXPECT_EQ(row.substr(38, 4), " 120");    // day score, 39-42
  EXPECT_EQ(row.substr(48, 6), "   450");  // month's score, 49-54
  EXPECT_EQ(row.substr(60, 4), " 200");    // bonus, 61-64
  EXPECT_EQ(row.substr(71, 6), "   650");  // net, 72-77
  // The same 42 characters with the viewed day's "7" where "120" stood: its field is still four
  // wide, so the columns after it do not move.
  EXPECT_EQ(ScoreRow(12, standing, false).substr(0, 42),
            "  12   " + standing.name + "    3         7");
}

TEST(ScoreboardHeadings, TenRowsOfSeventyNineCharacters) {
  const std::vector<std::string>& rows = ScoreboardHeadingRows();
  ASSERT_EQ(rows.size(), 10u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 79u);
  EXPECT_EQ(rows[0].substr(0, 8), "\xB0\xB1\xB2\xB1\xB0\xB1\xB2\xB1");
  EXPECT_EQ(rows[0].substr(76), "\xB0\xB1\xB2");
  EXPECT_EQ(rows[1], std::string(79, '\xCD'));
  EXPECT_EQ(rows[6], rows[1]);
}

TEST(ScoreboardDates, ViewedDayReplacesTheDayDigits) {
  const door::WallTime date{2026, 3, 10};
  EXPECT_EQ(DateWithDay(date, 3), "03-03-2026");
  EXPECT_EQ(DateWithDay(date, 25), "03-25-2026");
  EXPECT_EQ(DateWithDay(date, 45), "03-45-2026");  // no range check
}

// --- The bulletin, written out from its table of lines.

const std::string kEsc = "\x1b";
// The colour strings are built from kEsc during start-up, in order of definition, so kEsc must
// stay above them.
const std::string kMagenta = kEsc + "[1;35;44m";
const std::string kGreen = kEsc + "[1;32;44m";
const std::string kBlackOnGreen = kEsc + "[0;30;42m";
const std::string kBlue = kEsc + "[44m";

// Nineteen groups of four and a last three make 79 characters, the width of the heading rows.
std::string Shade() {
  std::string text;
  for (int i = 0; i < 19; ++i) text += "\xB0\xB1\xB2\xB1";
  return text + "\xB0\xB1\xB2";
}

// Cuts the fields straight out of the header: last month's name at 4 and score at 24, the all-time
// name at 30 and score at 50. The header must be full length and free of control characters, since
// nothing is padded or replaced here; tests with other headers search the text instead.
std::vector<std::string> ExpectedBulletinHeading(const std::string& header) {
  const std::string border = kMagenta + std::string(79, '\xCD') + kMagenta;
  return {
      kEsc + "[2J" + kMagenta + Shade() + kMagenta,
      border,
      kGreen + " T A V I - O N - G O !   T O P - 1 0   P L A Y E R S   O F   T H E   M O N T H " +
          kMagenta,
      border,
      kBlackOnGreen + "            ALL TIME HIGH:     " + header.substr(50, 6) +
          "      BY: " + header.substr(30, 20) + "            " + kMagenta,
      kBlackOnGreen + "            LAST MONTH'S HIGH: " + header.substr(24, 6) +
          "      BY: " + header.substr(4, 20) + "            " + kMagenta,
      border,
      kGreen + "                             DAYS    TODAY'S    MONTH'S  DAILY HIGH   NET SCORE" +
          kMagenta,
      kGreen + " RANK  PLAYER               PLAYED    SCORE      SCORE    BONUS'S     FOR MONTH" +
          kMagenta,
      border,
  };
}

// Every line gets its CR LF, the last one too, so an empty last entry appears in the file as a
// bare CR LF.
std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Scores fall from 999 by one a row, so the rows are already in ranking order; BulletinText
// receives finished rows and no standings.
std::vector<std::string> SomeRows(int count) {
  std::vector<std::string> rows;
  for (int i = 1; i <= count; ++i) {
    Standing s;
    s.name = "PLAYER " + std::to_string(i);
    s.todayText = "10";
    s.monthTotal = s.net = 1000 - i;
    rows.push_back(ScoreRow(i, s, true));
  }
  return rows;
}

// Ten heading lines, ten rows, the closing border and an empty line make 22. Two blanks widen each
// 77-character row to the 79 of the borders.
TEST(Bulletin, TenRowsGiveTwentyTwoLinesByteForByte) {
  const std::string header = BuildHeader("0326", "CAROL", "880", "Lumo Vartell", "30000");
  const std::vector<std::string> rows = SomeRows(10);
  std::vector<std::string> lines = ExpectedBulletinHeading(header);
  for (const std::string& row : rows) lines.push_back(kGreen + row + "  " + kBlue);
  lines.push_back(kMagenta + std::string(79, '\xCD'));
  lines.push_back("");
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(BulletinText(header, rows), Joined(lines));
}

// Without rows the closing border and the empty line are left out as well, so the file ends after
// the ten heading lines.
TEST(Bulletin, ThreeRowsGiveFifteenLinesAndNoRowsOnlyTheHeading) {
  const std::string header = DefaultHeader("0326");
  const std::vector<std::string> rows = SomeRows(3);
  std::vector<std::string> lines = ExpectedBulletinHeading(header);
  EXPECT_EQ(BulletinText(header, {}), Joined(lines));
  for (const std::string& row : rows) lines.push_back(kGreen + row + "  " + kBlue);
  lines.push_back(kMagenta + std::string(79, '\xCD'));
  lines.push_back("");
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(BulletinText(header, rows), Joined(lines));
}

// Control characters turn into one blank each, which keeps the fields at their width. The score
// "ESC[5m" is four characters, so it gets two blanks of filling and a third for the ESC, after the
// label's own blank.
TEST(Bulletin, NoEscapeFromANameReachesTheFile) {
  const std::string header =
      BuildHeader("0326", "EVIL\x1b[2J", "\x1b[5m", "Lumo\x07Vartell", "3\x1b[1m");
  Standing s;
  s.name = "MAL\x1b[5mICE\x7f         ";
  s.todayText = "1";
  s.monthTotal = s.net = 5;
  const std::string bytes = BulletinText(header, {ScoreRow(1, s, true)});
  EXPECT_NE(bytes.find("MAL [5mICE "), std::string::npos);
  EXPECT_NE(bytes.find("EVIL [2J"), std::string::npos);
  EXPECT_NE(bytes.find("Lumo Vartell"), std::string::npos);
  EXPECT_NE(bytes.find("LAST MONTH'S HIGH:    [5m"), std::string::npos);  // score fields too
  EXPECT_NE(bytes.find("ALL TIME HIGH:      3 [1m"), std::string::npos);
  // Every ESC left is one of the bulletin's own colour sequences.
  for (size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', at + 1)) {
    // Ten characters are enough for the longest colour sequence; the shorter ones match as
    // prefixes, and near the end of the text substr simply returns less.
    const std::string sequence = bytes.substr(at, 10);
    EXPECT_TRUE(sequence.starts_with(kMagenta) || sequence.starts_with(kGreen) ||
                sequence.starts_with(kBlackOnGreen) || sequence.starts_with(kBlue) ||
                sequence.starts_with(kEsc + "[2J"))
        << "stray escape at " << at;
  }
  EXPECT_EQ(bytes.find('\x07'), std::string::npos);
  EXPECT_EQ(bytes.find('\x7f'), std::string::npos);
}

// A header may end anywhere, even inside a field. The two kinds of field are filled on opposite
// sides: a cut-off name gets its blanks in front, a cut-off score behind.
TEST(Bulletin, ShortHeaderFieldsArePaddedScoreRightNameLeft) {
  const std::string bytes = BulletinText("0326BOB", {});
  // Last month's name "BOB" filled on the left to 20; its empty score six blanks.
  EXPECT_NE(bytes.find("LAST MONTH'S HIGH: " + std::string(6, ' ') +
                       "      BY: " + std::string(17, ' ') + "BOB" + std::string(12, ' ')),
            std::string::npos);
  // The score field starts at 24 and holds only four characters here, so two blanks follow the 75
  // before the six that lead to "BY:".
  const std::string partial = BulletinText("0326" + std::string(20, ' ') + "  75", {});
  EXPECT_NE(partial.find("LAST MONTH'S HIGH:   75        BY: "), std::string::npos);
}

}  // namespace
}  // namespace standings

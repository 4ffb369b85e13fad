// The monthly standings: computed from the player records as pure functions, then
// shown twelve ranks a page. Month totals, bonuses and net scores are kept wide
// (64-bit) so that no month can wrap them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standings/player_file.h"

namespace door {
class DoorContext;
}

namespace standings {

inline constexpr int kRanksPerPage = 12;
inline constexpr int kBulletinRows = 10;
inline constexpr int kDailyHighBonus = 100;

// One player's standing for the month, in file order.
struct Standing {
  std::string name;        // the record's first 20 characters
  int64_t monthTotal = 0;  // sum of the 31 day totals
  int daysPlayed = 0;      // days whose total is above 0
  int64_t bonus = 0;       // 100 per daily high held
  int64_t net = 0;         // monthTotal + bonus
  std::string todayText;   // today's total as number text; four blanks outside 1..31
  std::string viewedText;  // the viewed day's total, likewise
};

// The standings of every record. A daily high goes to the highest total of the day when
// it is above 0; on a tie the record earliest in the file gets it.
std::vector<Standing> ComputeStandings(const std::vector<std::string>& records, int today,
                                       int viewedDay);
// The order of the ranking run: repeatedly the unplaced player with the highest net score
// above 0 (earlier in the file on a tie); the run stops at the first player that does not
// qualify or whose month total is 0. Indices into `standings`.
std::vector<size_t> RankingOrder(const std::vector<Standing>& standings);
// The 77-character display row of a rank. `showToday` picks the today text for the
// TODAY'S SCORE field, otherwise the viewed day's text.
std::string ScoreRow(int rank, const Standing& standing, bool showToday);
// Name (20) and net score (6) of rank 1; "nobody" + 19 blanks + "0" when nobody ranks.
std::string MonthTopOf(const std::vector<Standing>& standings);
inline const std::string kNobodyMonthTop = "nobody                   0";

// The ten heading rows as printed (79 characters each, code page 437).
const std::vector<std::string>& ScoreboardHeadingRows();
// The day typed after X read as a number: blanks skipped, an optional sign, then digits
// (held at 10^9) with an optional fraction up to the first other character; 0 when there
// is no number. The scoreboard rounds it halves to even.
double TypedNumber(std::string_view text);
// "MM-DD-YYYY" of `date` with its day digits replaced by `day` (a leading zero below 10).
std::string DateWithDay(const door::WallTime& date, int day);

// The scoreboard over a file already read (the monthly reset shows the old month from
// its snapshot). Otherwise as ShowScoreboard.
void ShowScoreboardOf(door::DoorContext& ctx, const std::string& StatusFlags, std::string& MonthTop,
                      const PlayerFile& file);

}  // namespace standings

#include "standings/scoreboard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "door/core/colours.h"
#include "door/core/util.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "standings/bulletin.h"
#include "standings/score_pages.h"
#include "standings/standings.h"

namespace standings {
namespace {

using door::kBlack;
using door::kBlue;
using door::kGreen;
using door::kLightGreen;
using door::kLightMagenta;
using door::kYellow;
// The ten headings take rows 1 to 10 and a page of twelve ranks takes rows 11 to 22, just above
// the prompt.
constexpr int kFirstRankRow = 11;
constexpr int kPromptRow = 23;

struct HeadingRow {
  std::string text;
  int fg;
  int bg;
};

std::string ShadeRow() {
  std::string row;
  for (int i = 0; i < 19; ++i) row += "\xB0\xB1\xB2\xB1";
  return row + "\xB0\xB1\xB2";
}

// The order is the screen order: PrintHeaderValues writes into rows 5 and 6, and RunScoreboard
// puts a date over row 8, so a row added or moved here shifts those targets.
const std::vector<HeadingRow>& Headings() {
  static const std::vector<HeadingRow> rows = [] {
    const std::string border(79, '\xCD');
    return std::vector<HeadingRow>{
        {ShadeRow(), kLightMagenta, kBlue},
        {border, kLightMagenta, kBlue},
        {"  T A V I - O N - G O    S C O R E B O A R D    F O R    T H I S    M O N T H  ",
         kLightGreen, kBlue},
        {border, kLightMagenta, kBlue},
        {"            ALL TIME HIGH:                      BY:                            ", kBlack,
         kGreen},
        {"            LAST MONTH'S HIGH:                  BY:                            ", kBlack,
         kGreen},
        {border, kLightMagenta, kBlue},
        {"                             DAYS    TODAY'S    MONTH'S  DAILY HIGH   NET SCORE",
         kLightGreen, kBlue},
        {" RANK  PLAYER               PLAYED    SCORE      SCORE    BONUS'S     FOR MONTH",
         kLightGreen, kBlue},
        {border, kLightMagenta, kBlue},
    };
  }();
  return rows;
}

// The header's highs at rows 5 and 6; the first page shows them in 1 on 2, later
// pages in 0 on 2.
void PrintHeaderValues(door::DoorContext& ctx, const std::string& header, int fg) {
  const HeaderFields fields = SplitHeader(header);
  door::PrintLiteral(ctx, fields.allTimeScore, fg, kGreen, 5, 35);
  door::PrintLiteral(ctx, fields.allTimeName, fg, kGreen, 5, 56);
  door::PrintLiteral(ctx, fields.lastMonthScore, fg, kGreen, 6, 35);
  door::PrintLiteral(ctx, fields.lastMonthName, fg, kGreen, 6, 56);
}

char FlagLetter(const std::string& StatusFlags) {
  return StatusFlags.size() >= 10 ? StatusFlags[9] : ' ';
}

}  // namespace

double TypedNumber(std::string_view text) {
  constexpr door::NumberRules kRules{door::LeadingBlanks::Spaces, true, true};
  const door::ScannedNumber number = door::ScanNumber(text, kRules);
  auto value = static_cast<double>(number.WholeValue(1'000'000'000));
  double scale = 0.1;
  // Each further digit weighs a tenth of the one before: 12.5 becomes 12 plus 5 times 0.1. The
  // sign is applied last, to the whole value.
  for (char digit : number.fraction) {
    value += (digit - '0') * scale;
    scale /= 10;
  }
  return number.negative ? -value : value;
}

// The result stays in file order with one entry per record, so an index into it is also a record
// index. A `today` or `viewedDay` outside 1 to 31 matches no day and leaves that text as four
// blanks.
std::vector<Standing> ComputeStandings(const std::vector<std::string>& records, int today,
                                       int viewedDay) {
  std::vector<Standing> standings(records.size());
  // Each day's high so far and the record holding it; records are read in file order and
  // only a strictly higher score takes a high over, so the earlier record keeps a tie.
  std::array<int, kDaySlots + 1> best{};
  std::array<size_t, kDaySlots + 1> holder;
  // The record count is no valid index and so marks a day that nobody holds.
  holder.fill(records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    Standing& standing = standings[r];
    standing.name = Columns(records[r], 1, static_cast<int>(kNameLength));
    standing.todayText = "    ";
    standing.viewedText = "    ";
    for (int day = 1; day <= kDaySlots; ++day) {
      const int score = DayScore(records[r], day);
      standing.monthTotal += score;
      if (score > 0) ++standing.daysPlayed;
      if (day == today) standing.todayText = door::NumberText(score);
      if (day == viewedDay) standing.viewedText = door::NumberText(score);
      // The high starts at 0, so a day with no score above 0 has no holder and gives no bonus.
      if (score > best[static_cast<size_t>(day)]) {
        best[static_cast<size_t>(day)] = score;
        holder[static_cast<size_t>(day)] = r;
      }
    }
  }
  for (int day = 1; day <= kDaySlots; ++day) {
    const size_t r = holder[static_cast<size_t>(day)];
    // Given out after all records are read, since a later record can still take a high over.
    if (r < records.size()) standings[r].bonus += kDailyHighBonus;
  }
  for (Standing& standing : standings) standing.net = standing.monthTotal + standing.bonus;
  return standings;
}

// Net scores 500, 0, 700 and 500 give the order 2, 0, 3: the zero is left out and the tie keeps
// file order.
std::vector<size_t> RankingOrder(const std::vector<Standing>& standings) {
  // The run takes the players above 0 from the highest net score down, the earlier in the
  // file first on a tie: a stable sort by net score gives that order in n log n.
  std::vector<size_t> order;
  for (size_t r = 0; r < standings.size(); ++r) {
    if (standings[r].net > 0) order.push_back(r);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return standings[a].net > standings[b].net; });
  // It stops at the first player whose month total is 0.
  const auto stop = std::find_if(order.begin(), order.end(),
                                 [&](size_t r) { return standings[r].monthTotal == 0; });
  // A net score can be above 0 on bonus alone when the day scores cancel out to 0. The cut takes
  // that player and everyone sorted below, whatever their totals.
  order.erase(stop, order.end());
  return order;
}

std::string ScoreRow(int rank, const Standing& standing, bool showToday) {
  return "  " + door::RightJustify(door::NumberText(rank), 2) + "   " +
         door::LeftJustify(standing.name, kNameLength) + "   " +
         door::RightJustify(door::NumberText(standing.daysPlayed), 2) + "      " +
         door::RightJustify(showToday ? standing.todayText : standing.viewedText, 4) + "      " +
         SixColumnField(standing.monthTotal) + "      " +
         door::RightJustify(std::to_string(standing.bonus), 4) + "       " +
         SixColumnField(standing.net);
}

// The first 20 characters are the name and the next 6 the score, the split that NewMonthHeader
// relies on.
std::string MonthTopOf(const std::vector<Standing>& standings) {
  const std::vector<size_t> order = RankingOrder(standings);
  if (order.empty()) return kNobodyMonthTop;
  const Standing& top = standings[order.front()];
  return door::LeftJustify(top.name, kNameLength) + SixColumnField(top.net);
}

const std::vector<std::string>& ScoreboardHeadingRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> texts;
    for (const HeadingRow& row : Headings()) texts.push_back(row.text);
    return texts;
  }();
  return rows;
}

std::string DateWithDay(const door::WallTime& date, int day) {
  const std::string text = door::DateText(date);
  // Characters 4 and 5 of the date hold the day; they are replaced and the text around them stays.
  return text.substr(0, 3) + TwoDigits(day) + text.substr(5);
}

void DrawScoreboardHeadings(door::DoorContext& ctx) {
  door::ClearScreen(ctx, kBlue);
  int row = 1;
  for (const HeadingRow& heading : Headings()) {
    door::PrintAt(ctx, heading.text, heading.fg, heading.bg, row++, 1);
  }
}

namespace {

// The standings of one viewed day, ranked.
struct RankedDay {
  door::WallTime now;
  int viewedDay = 0;
  std::vector<Standing> standings;
  std::vector<size_t> order;  // indexes into standings, first rank first
  bool ViewingToday() const { return viewedDay == now.day; }
};

RankedDay RankDay(const PlayerFile& file, const door::WallTime& now, int viewedDay) {
  RankedDay day{now, viewedDay, ComputeStandings(file.records, now.day, viewedDay), {}};
  day.order = RankingOrder(day.standings);
  return day;
}

// Prints the ranks `first` to `last` of a page (fewer when fewer callers rank) and
// returns their rows; the first rank's name and net score go into MonthTop. Another
// day than today shows its date above the ranks.
std::vector<std::string> PrintRanks(door::DoorContext& ctx, const RankedDay& day, int first,
                                    int last, std::string& MonthTop) {
  std::vector<std::string> rows;
  for (int rank = first; rank <= last; ++rank) {
    if (!day.ViewingToday()) {
      door::PrintAt(ctx, DateWithDay(day.now, day.viewedDay), kYellow, kBlue, 8, 37);
    }
    if (static_cast<size_t>(rank) > day.order.size()) break;  // nobody else ranks
    const Standing& standing = day.standings[day.order[static_cast<size_t>(rank) - 1]];
    rows.push_back(ScoreRow(rank, standing, day.ViewingToday()));
    if (rank == 1)
      MonthTop = door::LeftJustify(standing.name, kNameLength) + SixColumnField(standing.net);
    door::PrintLiteral(ctx, rows.back(), kYellow, kBlue, kFirstRankRow + rank - first, 1);
  }
  return rows;
}

// After a page: X asks for another day of the month, whose number comes back (any
// number but 0: there is no range check). Any other key, or no number, goes on.
std::optional<int> AskForAnotherDay(door::DoorContext& ctx) {
  door::Pause(ctx, 1);
  door::PrintAt(ctx, "PRESS <X> TO SEE SCORES FOR A DIFFERENT DAY, OR ANY OTHER KEY TO EXIT",
                kLightGreen, kBlue, kPromptRow, 6);
  ctx.ValidKeys = door::DefaultValidKeys();
  const std::string key = door::GetKey(ctx);
  if (door::UpperAscii(key) != "X") return std::nullopt;
  door::PrintAt(ctx, std::string(69, ' '), kLightGreen, kBlue, kPromptRow, 6);
  ctx.EditText = "Which Day of the Month? ";
  door::InputLine(ctx, kPromptRow, 28, kLightGreen, kBlue, kGreen, kBlue, 2);
  const double answer = TypedNumber(ctx.EditText);
  if (answer == 0) return std::nullopt;
  return static_cast<int>(std::nearbyint(answer));
}

}  // namespace

// Everything after the headings and the read: the pages of a day, then of each other
// day the caller asks for. The bulletin, when due, is written from the first page.
static void RunScoreboard(door::DoorContext& ctx, const std::string& StatusFlags,
                          std::string& MonthTop, const PlayerFile& file) {
  const char flag = FlagLetter(StatusFlags);
  bool bulletinDue = flag == 'F' || flag == 'Q';
  const int records = static_cast<int>(file.records.size());
  const size_t bulletinTop = static_cast<size_t>(std::min(records, kBulletinRows));
  int viewedDay = door::TextNumber(StatusFlags.substr(6, 2));

  for (;;) {  // one computation per viewed day
    const RankedDay day = RankDay(file, ctx.clock.Now(), viewedDay);
    PrintHeaderValues(ctx, file.header, kBlue);
    MonthTop = kNobodyMonthTop;

    std::optional<int> anotherDay;
    for (int first = 1;; first += kRanksPerPage) {
      const int last = std::min(first + kRanksPerPage - 1, records);
      std::vector<std::string> rows = PrintRanks(ctx, day, first, last, MonthTop);
      if (bulletinDue) {
        // The first page holds every row the bulletin lists (at most ten of twelve).
        if (rows.size() > bulletinTop) rows.resize(bulletinTop);
        // The web pages beside it show every rank, of the same moment.
        const RankedStandings ranked{file.header, day.standings, day.order, ctx.clock.UtcSeconds()};
        WriteBulletin(ctx, {BulletinText(file.header, rows), ScorePage(ranked), ScoreJson(ranked)});
        bulletinDue = false;
      }
      anotherDay = AskForAnotherDay(ctx);
      if (anotherDay || last >= records) break;
      DrawScoreboardHeadings(ctx);
      PrintHeaderValues(ctx, file.header, kBlack);
    }
    if (!anotherDay) return;
    viewedDay = *anotherDay;
    DrawScoreboardHeadings(ctx);
  }
}

void ShowScoreboardOf(door::DoorContext& ctx, const std::string& StatusFlags, std::string& MonthTop,
                      const PlayerFile& file) {
  DrawScoreboardHeadings(ctx);
  RunScoreboard(ctx, StatusFlags, MonthTop, file);
}

// The headings are drawn before the read, so they are already on screen if the file's lock has to
// be retried.
void ShowScoreboard(door::DoorContext& ctx, const std::string& StatusFlags, std::string& MonthTop) {
  DrawScoreboardHeadings(ctx);
  const PlayerFile file = ReadPlayerFile(ctx);
  RunScoreboard(ctx, StatusFlags, MonthTop, file);
}

}  // namespace standings

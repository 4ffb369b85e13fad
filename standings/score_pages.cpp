/*
 * Renders one ranked snapshot of the month as a JSON document and as an HTML page. Both forms
 * split the same header for the month and the highs, then follow the ranking through its indices
 * into the standings, so they list the same players in the same sequence. Totals and bonuses
 * arrive already computed, and names pass through the web text helpers on their way out. Nothing
 * is written to disk here; the finished strings go back to the calling code.
 */
#include "standings/score_pages.h"

#include <algorithm>

#include "door/core/wall_time.h"
#include "standings/player_file.h"
#include "standings/web_page.h"
#include "standings/web_text.h"

namespace standings {
namespace {

// A score of the header as a JSON number ("null" when the field holds none): an optional
// "-" and digits, blanks around them.
std::string HeaderScore(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  const std::string_view digits = field.substr(!field.empty() && field.front() == '-' ? 1 : 0);
  // The empty test is needed because all_of accepts an empty range: a blank field or a lone "-"
  // would otherwise reach stoll, which throws on it.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return "null";
  }
  // Going through a number drops leading zeros, which JSON does not allow: "000123" becomes 123.
  return std::to_string(std::stoll(std::string(field)));
}

std::string JsonHigh(const std::string& name, const std::string& score) {
  return "{\"name\": " + JsonString(WebName(name)) + ", \"score\": " + HeaderScore(score) + "}";
}

// "30000 by LUMO VARTELL"; the score as the header holds it.
std::string ShownHigh(const std::string& name, std::string score) {
  while (!score.empty() && score.front() == ' ') score.erase(score.begin());
  // Unlike HeaderScore, this does not require digits, so whatever the field holds goes through
  // WebText.
  return WebText(score) + " by " + WebName(name);
}

}  // namespace

std::string ScoreJson(const RankedStandings& ranked) {
  const HeaderFields fields = SplitHeader(ranked.header);
  const std::string month = HeaderMonth(ranked.header);
  std::string json = "{\n";
  json += "  \"month\": " + (month.empty() ? std::string("null") : "\"" + month + "\"") + ",\n";
  json += "  \"time\": \"" + door::UtcTimeText(ranked.utcSeconds) + "\",\n";
  json += "  \"all_time_high\": " + JsonHigh(fields.allTimeName, fields.allTimeScore) + ",\n";
  json += "  \"last_month_high\": " + JsonHigh(fields.lastMonthName, fields.lastMonthScore) + ",\n";
  json += "  \"players\": [";
  for (size_t rank = 1; rank <= ranked.order.size(); ++rank) {
    const Standing& standing = ranked.standings[ranked.order[rank - 1]];
    // The comma goes before each entry but the first, so none trails the last. ComputeStandings
    // adds one kDailyHighBonus for each day's high a player holds, so the division gives back the
    // number of those days.
    json += std::string(rank == 1 ? "\n" : ",\n") + "    {\"rank\": " + std::to_string(rank) +
            ", \"name\": " + JsonString(WebName(standing.name)) +
            ", \"days_played\": " + std::to_string(standing.daysPlayed) +
            ", \"month_score\": " + std::to_string(standing.monthTotal) +
            ", \"daily_highs\": " + std::to_string(standing.bonus / kDailyHighBonus) +
            ", \"daily_high_bonus\": " + std::to_string(standing.bonus) +
            ", \"net\": " + std::to_string(standing.net) + "}";
  }
  // With nobody ranked the list closes on its own line as "[]".
  json += ranked.order.empty() ? "]\n" : "\n  ]\n";
  json += "}\n";
  return json;
}

std::string ScorePage(const RankedStandings& ranked) {
  const HeaderFields fields = SplitHeader(ranked.header);
  const std::string month = HeaderMonth(ranked.header);
  WebPage page;
  page.title = "TAVI-ON-GO! Top players of the month";
  page.facts = {{"Month", month.empty() ? "unknown" : month},
                {"All-time high", ShownHigh(fields.allTimeName, fields.allTimeScore)},
                {"Last month's high", ShownHigh(fields.lastMonthName, fields.lastMonthScore)}};
  // The order here must match the six cells pushed for each row below; the flag is true for the
  // number columns.
  page.columns = {{"Rank", true},          {"Player", false},          {"Days played", true},
                  {"Month's score", true}, {"Daily high bonus", true}, {"Net score", true}};
  for (size_t rank = 1; rank <= ranked.order.size(); ++rank) {
    const Standing& standing = ranked.standings[ranked.order[rank - 1]];
    page.rows.push_back({std::to_string(rank), WebName(standing.name),
                         std::to_string(standing.daysPlayed), std::to_string(standing.monthTotal),
                         std::to_string(standing.bonus), std::to_string(standing.net)});
  }
  page.nobody = "Nobody has scored this month yet.";
  page.madeAt = door::UtcTimeText(ranked.utcSeconds);
  return HtmlPage(page);
}

}  // namespace standings

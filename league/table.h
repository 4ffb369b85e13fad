// The league table: the hub merges its members' newest snapshots of its month into one
// ranking, sends it to every board as a league packet, and both write it as the files a
// BBS shows beside the game's: TAVILEAG.ANS (an ANSI screen in the style of the game's
// bulletin), TAVILEAG.TXT (plain text, a row a player), TAVILEAG.JSON (for web pages) and
// TAVILEAG.HTM (a web page of its own, in the bulletin's colours).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "league/packet.h"
#include "standings/player_file.h"

namespace league {

inline constexpr const char* kTableAnsiName = "TAVILEAG.ANS";
inline constexpr const char* kTableTextName = "TAVILEAG.TXT";
inline constexpr const char* kTableJsonName = "TAVILEAG.JSON";
inline constexpr const char* kTableHtmlName = "TAVILEAG.HTM";
// The ANSI screen lists the first ranks only, so that it fits a 25-row screen.
inline constexpr size_t kScreenRows = 12;

// A board's snapshot of its month from its player file: every player its own scoreboard
// ranks, in that order, with the net score it shows (month total plus the daily-high
// bonuses), names without their trailing blanks. The month is the file's month code
// ("0326" is 2026-03); a header without a month code gives `fallbackMonth`.
std::vector<PlayerRow> SnapshotRows(const standings::PlayerFile& file);
std::string PlayerFileMonth(const standings::PlayerFile& file, const std::string& fallbackMonth);

// The league table of `month`: the players of every member's snapshot of that month
// (snapshots of other months and of boards that are no members are left out; of two of
// one board the higher sequence counts), ranked by net score, equal scores by board
// number, then in the board's own order; each row's rank its place. Only the month,
// members, players and the totals (boards, players) of the packet returned are filled
// in.
Packet MergeLeagueTable(const std::vector<MemberRow>& members, const std::vector<Packet>& snapshots,
                        const std::string& month);

// The league's top ranks every member's league packet holds: more than the 12 the
// screen shows, and a web page's first screen; with the member's own rows (at most 50)
// and the member lines they name, a packet of at most about 14 KB whatever the league's
// size, against a whole table of 1.8 MB at 1,000 boards.
inline constexpr size_t kTopRanks = 50;

// The league packets (version 2) of the members, from the hub's whole table: for each,
// the table's first `topRanks` rows, every row of that member's players, and the member
// lines of that member and of every board those rows name; the league's totals, month,
// sender and times as the table's. The table is indexed once, for all the members.
class MemberPackets {
 public:
  explicit MemberPackets(const Packet& table, size_t topRanks = kTopRanks);
  Packet For(int board) const;

 private:
  const Packet& table_;
  size_t topRanks_;
  std::map<int, std::vector<size_t>> rowsBelowTop_;  // board -> its rows below the top
};

// The files of a league table (a league packet's fields): the rows with their ranks, the
// league's number of boards.
std::string TableAnsi(const Packet& table);
std::string TableText(const Packet& table);
std::string TableJson(const Packet& table);
std::string TableHtml(const Packet& table);

// The name of a member in the table ("" when it is not listed).
std::string MemberName(const Packet& table, int board);

}  // namespace league

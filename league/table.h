// The league table: the hub merges its members' newest snapshots of its month into one
// ranking, sends it to every board as a league packet, and both write it as the files a
// BBS shows beside the game's: TAVILEAG.ANS (an ANSI screen in the style of the game's
// bulletin), TAVILEAG.TXT (plain text, a row a player), TAVILEAG.JSON (for web pages) and
// TAVILEAG.HTM (a web page of its own, in the bulletin's colours).
#pragma once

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
// number, then in the board's own order. Only the month, members and players of the
// packet returned are filled in.
Packet MergeLeagueTable(const std::vector<MemberRow>& members, const std::vector<Packet>& snapshots,
                        const std::string& month);

// The files of a league table (a league packet's fields).
std::string TableAnsi(const Packet& table);
std::string TableText(const Packet& table);
std::string TableJson(const Packet& table);
std::string TableHtml(const Packet& table);

// The name of a member in the table ("" when it is not listed).
std::string MemberName(const Packet& table, int board);

}  // namespace league

/*
 * Builds the league's table and shows it in four forms. SnapshotRows turns a player file into a
 * board's ranked rows, MergeLeagueTable joins the boards' snapshots into one ranked table, and
 * MemberPackets cuts from that the part each board is sent. The Table functions render either a
 * whole table or such a part, so they print the rank a row carries, not its position. Names are
 * looked up by MemberName's binary search, so members have to be in ascending board number
 * throughout.
 */
#include "league/table.h"

#include <algorithm>
#include <map>

#include "door/core/util.h"
#include "standings/bulletin.h"
#include "standings/scoreboard.h"
#include "standings/web_page.h"
#include "standings/web_text.h"

namespace league {
namespace {

// A name of the table as a JSON string: code page 437 as UTF-8, no control character.
std::string JsonString(std::string_view cp437) {
  // Converted to UTF-8 before it is quoted, so the escaping works on the text that ends up in the
  // file.
  return standings::JsonString(standings::WebText(cp437));
}

using standings::bulletin_style::kBlackOnGreen;
using standings::bulletin_style::kBlue;
using standings::bulletin_style::kClear;
using standings::bulletin_style::kGreen;
using standings::bulletin_style::kLineEnd;
using standings::bulletin_style::kMagenta;
constexpr size_t kScreenWidth = 79;

// A text cut or filled with blanks to exactly `width` (on the right).
std::string Fit(std::string_view text, size_t width) {
  return door::LeftJustify(text.substr(0, std::min(text.size(), width)), width);
}

std::string Centred(std::string_view text, size_t width) {
  // An odd blank goes to the right: 4 characters in 79 get 37 blanks before and 38 after. A text
  // wider than the line starts at the edge and is cut by Fit.
  const size_t left = text.size() < width ? (width - text.size()) / 2 : 0;
  return Fit(std::string(left, ' ') + std::string(text), width);
}

// "2026-03-14 21:30 UTC" of a packet's time.
std::string AsOf(const Packet& table) {
  // The time has to be filled in by now: substr throws std::out_of_range when its start lies
  // beyond the text's end, as 11 does for an empty time. MergeLeagueTable leaves the time empty.
  return table.time.substr(0, 10) + " " + table.time.substr(11, 5) + " UTC";
}

// A name as the files show it: code page 437, no control byte.
std::string Shown(std::string_view name) {
  return standings::BlankControls(name);
}

// The 77 columns of a rank on the screen: rank in 3-5, name 9-28, board 32-61, net 72-77.
std::string ScreenRow(int64_t rank, const PlayerRow& player, const Packet& table) {
  return "  " + door::RightJustify(std::to_string(rank), 3) + "   " +
         Fit(Shown(player.name), kMaxPlayerName) + "   " +
         Fit(Shown(MemberName(table, player.board)), kMaxBoardName) + std::string(10, ' ') +
         door::RightJustify(std::to_string(player.net), 6);
}

std::string ScreenHeading() {
  // Offsets count from 0, ScreenRow's columns from 1: offset 8 is column 9, where the names start.
  // Each replacement is as long as what it replaces, so the line stays 79 wide.
  std::string heading(kScreenWidth, ' ');
  heading.replace(1, 4, "RANK");
  heading.replace(8, 6, "PLAYER");
  heading.replace(31, 5, "BOARD");
  heading.replace(70, 9, "NET SCORE");
  return heading;
}

std::string TextRow(const std::string& rank, std::string_view name, std::string_view board,
                    const std::string& net) {
  // Takes the numbers as text so that the heading line can pass through it too and stay in line
  // with the rows: 4+2+20+2+30+2+9, or 69 columns.
  return door::RightJustify(rank, 4) + "  " + Fit(name, kMaxPlayerName) + "  " +
         Fit(board, kMaxBoardName) + "  " + door::RightJustify(net, 9);
}

}  // namespace

std::vector<PlayerRow> SnapshotRows(const standings::PlayerFile& file) {
  const std::vector<standings::Standing> all = standings::ComputeStandings(file.records, 0, 0);
  std::vector<PlayerRow> rows;
  for (const size_t index : standings::RankingOrder(all)) {
    // Counts the rows kept, so a player skipped for want of a name does not use up one of the 50
    // places.
    if (rows.size() == kMaxSnapshotPlayers) break;
    // Control bytes become blanks and trailing blanks go, as a packet's name may hold no control
    // byte. A name made of nothing else ends up empty, and its player is left out.
    std::string name = Shown(all[index].name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) continue;
    // Cutting a net score to the packet's maximum cannot upset the ranking order: a higher score
    // never falls below a lower one. Board and rank keep 0, as a snapshot does not carry them.
    rows.push_back({0, std::min<int64_t>(all[index].net, kMaxNet), std::move(name)});
  }
  return rows;
}

std::string PlayerFileMonth(const standings::PlayerFile& file, const std::string& fallbackMonth) {
  // The fallback serves a header that yields no month.
  const std::string month = standings::HeaderMonth(file.header);
  return month.empty() ? fallbackMonth : month;
}

Packet MergeLeagueTable(const std::vector<MemberRow>& members, const std::vector<Packet>& snapshots,
                        const std::string& month) {
  // Fills the month, members, rows and counts only. League number, hub's number and name, sequence
  // and time keep their defaults, for the caller to set before the table is rendered or cut into
  // packets.
  Packet table;
  table.kind = PacketKind::League;
  table.month = month;
  table.members = members;
  // Sorted before the loop below, which already asks MemberName about this table.
  std::sort(table.members.begin(), table.members.end(),
            [](const MemberRow& a, const MemberRow& b) { return a.board < b.board; });
  std::map<int, const Packet*> newest;
  for (const Packet& snapshot : snapshots) {
    // An empty name means the board is not a listed member; its snapshot is dropped, like one of
    // another month.
    if (snapshot.month != month || MemberName(table, snapshot.board).empty()) continue;
    const Packet*& current = newest[snapshot.board];
    // The highest sequence wins whatever the order of the snapshots; of two equal ones the first
    // stays. The map holds pointers into `snapshots`, so nothing is copied until the rows are.
    if (current == nullptr || snapshot.sequence > current->sequence) current = &snapshot;
  }
  for (const auto& [board, snapshot] : newest) {  // ascending board numbers
    for (const PlayerRow& row : snapshot->players)
      table.players.push_back({board, row.net, row.name});
  }
  // Stable, so equal scores keep the order they were added in: lower board number first, then the
  // place in the snapshot. Board 7 with 900 and 400 and board 11 with 900 give 7, 11, 7 as ranks
  // 1, 2, 3.
  std::stable_sort(table.players.begin(), table.players.end(),
                   [](const PlayerRow& a, const PlayerRow& b) { return a.net > b.net; });
  // Each row gets a rank of its own, ties included, so ranks rise by one without gaps.
  for (size_t i = 0; i < table.players.size(); ++i) {
    table.players[i].rank = static_cast<int64_t>(i) + 1;
  }
  table.boards = static_cast<int64_t>(table.members.size());
  table.playerCount = static_cast<int64_t>(table.players.size());
  return table;
}

MemberPackets::MemberPackets(const Packet& table, size_t topRanks)
    : table_(table), topRanks_(std::min(topRanks, table.players.size())) {
  // Files the rows below the top under their board once, so that For does not search the whole
  // table for each member.
  for (size_t i = topRanks_; i < table.players.size(); ++i) {
    rowsBelowTop_[table.players[i].board].push_back(i);
  }
}

Packet MemberPackets::For(int board) const {
  // Say the top is 2 and ranks 1 to 4 belong to boards 7, 11, 7 and 11: board 7 is sent ranks 1, 2
  // and 3, board 11 ranks 1, 2 and 4.
  Packet packet;  // the table's heading, not its rows
  packet.version = 2;
  packet.kind = PacketKind::League;
  packet.league = table_.league;
  packet.board = table_.board;
  packet.name = table_.name;
  packet.month = table_.month;
  packet.sequence = table_.sequence;
  packet.time = table_.time;
  // The counts are the whole league's, not those of the rows and members listed here.
  packet.boards = table_.boards;
  packet.playerCount = table_.playerCount;
  packet.players.assign(table_.players.begin(),
                        table_.players.begin() + static_cast<long>(topRanks_));
  // A board without rows below the top gets the top alone. The indexes were filed in rising order
  // and all lie past the top, so the ranks of the packet rise as its format demands.
  if (const auto own = rowsBelowTop_.find(board); own != rowsBelowTop_.end()) {
    for (const size_t i : own->second) packet.players.push_back(table_.players[i]);
  }
  // Starts with the receiving board, which is listed even when it has no row. Sorting lets unique
  // drop the repeats and gives the ascending order MemberName needs.
  std::vector<int> named = {board};
  for (const PlayerRow& row : packet.players) named.push_back(row.board);
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  for (const int member : named) packet.members.push_back({member, MemberName(table_, member)});
  return packet;
}

std::string MemberName(const Packet& table, int board) {
  // Members are listed in ascending board order.
  const auto at =
      std::lower_bound(table.members.begin(), table.members.end(), board,
                       [](const MemberRow& member, int wanted) { return member.board < wanted; });
  // The search stops at the first number not below the wanted one, which may be another member's:
  // asked for 12 among 11 and 15 it stops at 15. Hence the comparison, and an empty name for an
  // unlisted board.
  return at != table.members.end() && at->board == board ? at->name : std::string();
}

std::string TableAnsi(const Packet& table) {
  const std::vector<std::string>& headings = standings::ScoreboardHeadingRows();
  const std::string border = kMagenta + headings[1] + kMagenta + kLineEnd;
  std::string bytes = kClear + kMagenta + headings[0] + kMagenta + kLineEnd;
  bytes += border;
  bytes += kGreen +
           Centred("T A V I - O N - G O !   L E A G U E   S T A N D I N G S", kScreenWidth) +
           kMagenta + kLineEnd;
  bytes += border;
  bytes += kBlackOnGreen +
           Fit("   LEAGUE " + std::to_string(table.league) + "   MONTH " + table.month +
                   "   BOARDS " + std::to_string(table.boards) + "   AS OF " + AsOf(table),
               kScreenWidth) +
           kMagenta + kLineEnd;
  bytes += border;
  bytes += kGreen + ScreenHeading() + kMagenta + kLineEnd;
  bytes += border;
  // Without players the screen ends after the headings, with no closing border.
  if (table.players.empty()) return bytes;
  for (size_t i = 0; i < table.players.size() && i < kScreenRows; ++i) {
    // ScreenRow's 77 columns and two blanks fill the 79 of the lines above.
    bytes += kGreen + ScreenRow(table.players[i].rank, table.players[i], table) + "  " + kBlue +
             kLineEnd;
  }
  bytes += kMagenta + headings[1] + kLineEnd;
  bytes += kLineEnd;
  return bytes;
}

std::string TableText(const Packet& table) {
  std::string text = Shown("TAVI-ON-GO league " + std::to_string(table.league) + " standings for " +
                           table.month + " (as of " + AsOf(table) + ")") +
                     kLineEnd;
  text += TextRow("RANK", "PLAYER", "BOARD", "NET SCORE") + kLineEnd;
  // Lists every row, where the screen stops at kScreenRows.
  for (size_t i = 0; i < table.players.size(); ++i) {
    const PlayerRow& player = table.players[i];
    text += TextRow(std::to_string(player.rank), Shown(player.name),
                    Shown(MemberName(table, player.board)), std::to_string(player.net)) +
            kLineEnd;
  }
  return text;
}

std::string TableJson(const Packet& table) {
  std::string json = "{\n";
  json += "  \"league\": " + std::to_string(table.league) + ",\n";
  // Month and time go in unescaped, which relies on their fixed forms of digits and a few plain
  // marks.
  json += "  \"month\": \"" + table.month + "\",\n";
  json += "  \"time\": \"" + table.time + "\",\n";
  json += "  \"sequence\": " + std::to_string(table.sequence) + ",\n";
  json += "  \"hub\": {\"board\": " + std::to_string(table.board) +
          ", \"name\": " + JsonString(table.name) + "},\n";
  // These are the members listed; in a board's packet that can be fewer than the count the page
  // shows as Boards.
  json += "  \"boards\": [";
  for (size_t i = 0; i < table.members.size(); ++i) {
    const MemberRow& member = table.members[i];
    // The comma comes before each entry but the first, so none is left after the last. An empty
    // list closes on its own line as [].
    json += std::string(i == 0 ? "\n" : ",\n") + "    {\"board\": " + std::to_string(member.board) +
            ", \"name\": " + JsonString(member.name) + "}";
  }
  json += table.members.empty() ? "],\n" : "\n  ],\n";
  json += "  \"players\": [";
  for (size_t i = 0; i < table.players.size(); ++i) {
    const PlayerRow& player = table.players[i];
    json += std::string(i == 0 ? "\n" : ",\n") + "    {\"rank\": " + std::to_string(player.rank) +
            ", \"name\": " + JsonString(player.name) +
            ", \"board\": " + std::to_string(player.board) +
            ", \"board_name\": " + JsonString(MemberName(table, player.board)) +
            ", \"net\": " + std::to_string(player.net) + "}";
  }
  json += table.players.empty() ? "]\n" : "\n  ]\n";
  json += "}\n";
  return json;
}

std::string TableHtml(const Packet& table) {
  standings::WebPage page;
  page.title = "TAVI-ON-GO! League standings";
  page.facts = {{"League", std::to_string(table.league)},
                {"Month", table.month},
                {"Hub", standings::WebText(table.name)},
                {"Boards", std::to_string(table.boards)},
                {"Players", std::to_string(table.playerCount)}};
  page.columns = {{"Rank", true}, {"Player", false}, {"Board", false}, {"Net score", true}};
  // A board's table holds the league's top ranks and its own players: each row shows
  // its rank in the whole league.
  for (const PlayerRow& player : table.players) {
    // The cells have to follow the order of the columns set above.
    page.rows.push_back({std::to_string(player.rank), standings::WebText(player.name),
                         standings::WebText(MemberName(table, player.board)),
                         std::to_string(player.net)});
  }
  page.nobody = "Nobody has scored in the league this month yet.";
  page.madeAt = table.time;
  return standings::HtmlPage(page);
}

}  // namespace league

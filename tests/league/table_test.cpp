// The league table: a board's snapshot is its own scoreboard's ranking, the hub's merge
// keeps months and boards apart, and the files show names as text only.
#include "league/table.h"

#include <gtest/gtest.h>

#include "door/core/util.h"
#include "league_fixture.h"
#include "standings/player_file.h"

namespace league {
namespace {

// A record of `name` with the day totals given (day 1 first), every played day 1 hand.
std::string Record(const std::string& name, const std::vector<int>& totals) {
  std::string record = standings::NewRecord(name);
  for (size_t d = 0; d < totals.size(); ++d) {
    record = standings::ReplaceDaySlot(record, static_cast<int>(d) + 1, totals[d] ? "1" : "0",
                                       door::RightJustify(std::to_string(totals[d]), 4));
  }
  return record;
}

standings::PlayerFile File(const std::string& monthCode, std::vector<std::string> records) {
  return {standings::DefaultHeader(monthCode), std::move(records)};
}

TEST(LeagueSnapshot, IsTheBoardsOwnScoreboard) {
  // Net = month total + 100 for each daily high; a tie on a day goes to the earlier
  // record; a player without points is not listed; equal nets keep the file's order.
  const standings::PlayerFile file =
      File("0326", {Record("Ann Lee", {300, 0, 200}), Record("Bob Ray", {0, 300, 200}),
                    Record("Idle Ida", {}), Record("Cy Dee", {50, 50})});
  const std::vector<PlayerRow> rows = SnapshotRows(file);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "ANN LEE");  // 500 + 2 highs (day 1, the tie on day 3)
  EXPECT_EQ(rows[0].net, 700);
  EXPECT_EQ(rows[1].name, "BOB RAY");  // 500 + day 2
  EXPECT_EQ(rows[1].net, 600);
  EXPECT_EQ(rows[2].name, "CY DEE");
  EXPECT_EQ(rows[2].net, 100);
  EXPECT_EQ(PlayerFileMonth(file, "1999-01"), "2026-03");
}

TEST(LeagueSnapshot, NamesCarryNoControlByteAndNoTrailingBlanks) {
  standings::PlayerFile file = File("1226", {Record("X", {10})});
  file.records[0].replace(0, 20, "EVIL\x1b[2J\x07     ONE   ");
  const std::vector<PlayerRow> rows = SnapshotRows(file);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "EVIL [2J      ONE");
  EXPECT_EQ(PlayerFileMonth(file, "1999-01"), "2026-12");
  EXPECT_EQ(PlayerFileMonth(File("1326", {}), "1999-01"), "1999-01");
  EXPECT_EQ(PlayerFileMonth(File("03", {}), "1999-01"), "1999-01");
}

Packet Snapshot(int board, const std::string& month, int64_t sequence,
                std::vector<PlayerRow> players) {
  Packet packet = testing::FixtureSnapshot();
  packet.board = board;
  packet.month = month;
  packet.sequence = sequence;
  packet.players = std::move(players);
  return packet;
}

TEST(LeagueMerge, TheLeaguesMonthOnlyTheNewestOfEachMemberRankedByNet) {
  const std::vector<MemberRow> members = {{12, "Twelve"}, {11, "Eleven"}};
  const std::vector<Packet> snapshots = {
      Snapshot(11, "2026-03", 5, {{0, 400, "OLD ANN"}}),
      Snapshot(11, "2026-03", 9, {{0, 500, "ANN"}, {0, 300, "CY"}}),
      Snapshot(12, "2026-03", 7, {{0, 500, "BOB"}, {0, 300, "DI"}}),
      Snapshot(12, "2026-02", 6, {{0, 9000, "LAST MONTH"}}),  // kept apart
      Snapshot(13, "2026-03", 8, {{0, 9000, "NO MEMBER"}}),
  };
  const Packet table = MergeLeagueTable(members, snapshots, "2026-03");
  ASSERT_EQ(table.members.size(), 2u);
  EXPECT_EQ(table.members[0].board, 11);  // ascending
  const std::vector<std::pair<int, std::string>> expected = {
      {11, "ANN"}, {12, "BOB"}, {11, "CY"}, {12, "DI"}};  // equal nets: by board number
  ASSERT_EQ(table.players.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.players[i].board, expected[i].first) << i;
    EXPECT_EQ(table.players[i].name, expected[i].second) << i;
  }
}

// Every ESC of an ANSI file begins a colour or the clear; no other control byte but CR LF.
void ExpectOnlyOwnSequences(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) {
      const size_t end = bytes.find_first_of("mJ", i);
      ASSERT_NE(end, std::string::npos);
      const std::string sequence = bytes.substr(i + 1, end - i);
      EXPECT_TRUE(sequence == "[2J" || sequence == "[1;35;44m" || sequence == "[1;32;44m" ||
                  sequence == "[0;30;42m" || sequence == "[44m")
          << sequence;
      i = end;
    } else if (byte == '\r') {
      EXPECT_EQ(bytes[i + 1], '\n');
    } else {
      EXPECT_FALSE(byte < 0x20 && byte != '\n') << "byte " << int(byte) << " at " << i;
    }
  }
}

TEST(LeagueFiles, TheThreeFilesShowEveryRowAsText) {
  Packet table = testing::FixtureLeague();
  table.players[0].name = "EVIL\x1b[2J\\\"";  // as a kept packet could never hold it
  const std::string ansi = TableAnsi(table);
  ExpectOnlyOwnSequences(ansi);
  EXPECT_NE(ansi.find("  1   EVIL [2J\\\"  "), std::string::npos);
  // Rank in columns 3-5, name 9-28, board 32-61, net score 72-77.
  EXPECT_NE(ansi.find("\x1b[1;32;44m    3   ANN LEE" + std::string(16, ' ') + "Moonlight BBS" +
                      std::string(30, ' ') + "855  \x1b[44m\r\n"),
            std::string::npos);

  const std::string text = TableText(table);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(
      text.find(
          "\r\n   2  ZO\x89 \"Q\" NG            Moonlight BBS                        1000\r\n"),
      std::string::npos)
      << text;

  const std::string json = TableJson(table);
  for (const char c : json) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n');
  EXPECT_NE(
      json.find(
          R"({"rank": 1, "name": "EVIL [2J\\\"", "board": 12, "board_name": "100% Fun", "net": 1610})"),
      std::string::npos)
      << json;
  // Code page 437 as UTF-8: 0x89 is e with diaeresis.
  EXPECT_NE(json.find("\"name\": \"ZO\xc3\xab \\\"Q\\\" NG\""), std::string::npos) << json;
}

TEST(LeagueFiles, TheScreenListsTheFirstTwelveAndNothingAfterAnEmptyTable) {
  Packet table = testing::FixtureLeague();
  table.players.clear();
  const std::string empty = TableAnsi(table);
  for (int i = 0; i < 20; ++i) {
    table.players.push_back({11, 100 - i, "P" + std::to_string(i), i + 1});
  }
  const std::string full = TableAnsi(table);
  const auto lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_EQ(lines(empty), 8);
  EXPECT_EQ(lines(full), 8 + 12 + 2);
  EXPECT_NE(full.find(" P11 "), std::string::npos);
  EXPECT_EQ(full.find(" P12 "), std::string::npos);
  EXPECT_EQ(lines(TableText(table)), 2 + 20);
}

// A table of `boards` members (11, 12, ...), each with `rows` players; board 11's score
// highest, then 12's, and so on.
Packet Table(int boards, int rows, const std::string& boardName = "",
             const std::string& playerName = "") {
  std::vector<MemberRow> members;
  std::vector<Packet> snapshots;
  for (int b = 0; b < boards; ++b) {
    const int board = 11 + b;
    members.push_back({board, boardName.empty() ? "Board " + std::to_string(board) : boardName});
    std::vector<PlayerRow> players;
    for (int i = 0; i < rows; ++i) {
      players.push_back({0, 900000 - b * 1000 - i,
                         playerName.empty() ? "P" + std::to_string(board) + "-" + std::to_string(i)
                                            : playerName});
    }
    snapshots.push_back(Snapshot(board, "2026-03", 1, std::move(players)));
  }
  Packet table = MergeLeagueTable(members, snapshots, "2026-03");
  table.league = 7;
  table.board = 1;
  table.name = "League Hub";
  table.sequence = 1773524000;
  table.time = "2026-03-14T21:33:20Z";
  return table;
}

TEST(LeagueMemberPackets, TheTopRanksTheMembersOwnRowsAndTheMembersTheyName) {
  const Packet table = Table(4, 3);  // 12 rows: 11's ranks 1-3, 12's 4-6, 13's 7-9, 14's 10-12
  ASSERT_EQ(table.playerCount, 12);
  const MemberPackets packets(table, 4);
  const Packet packet = packets.For(13);
  EXPECT_EQ(packet.version, 2);
  EXPECT_EQ(packet.boards, 4);
  EXPECT_EQ(packet.playerCount, 12);
  std::vector<std::pair<int64_t, int>> rows;  // rank, board
  for (const PlayerRow& row : packet.players) rows.push_back({row.rank, row.board});
  EXPECT_EQ(rows, (std::vector<std::pair<int64_t, int>>{
                      {1, 11}, {2, 11}, {3, 11}, {4, 12}, {7, 13}, {8, 13}, {9, 13}}));
  std::vector<int> members;
  for (const MemberRow& member : packet.members) members.push_back(member.board);
  EXPECT_EQ(members, (std::vector<int>{11, 12, 13}));
  // A member without rows still finds its own line; a board reads the packet back.
  const Packet none = MemberPackets(Table(2, 0)).For(12);
  ASSERT_EQ(none.members.size(), 1u);
  EXPECT_EQ(none.members[0].name, "Board 12");
  EXPECT_EQ(ParsePacket(SignedPacket(packet, testing::HubKeys().secretKey)).packet.players.size(),
            7u);

  // The files of that packet show the league's ranks and number of boards.
  const std::string text = TableText(packet);
  EXPECT_NE(text.find("\r\n   7  P13-0 "), std::string::npos) << text;
  EXPECT_NE(TableJson(packet).find("{\"rank\": 9, \"name\": \"P13-2\""), std::string::npos);
  EXPECT_NE(TableAnsi(packet).find("BOARDS 4 "), std::string::npos);
}

TEST(LeagueMemberPackets, AreBoundedWhateverTheLeaguesSize) {
  // The longest names, every byte of them written %XX: 1,000 boards of 50 players, the
  // top ranks each of another board (the member's own rows all below them).
  std::vector<MemberRow> members;
  std::vector<Packet> snapshots;
  const std::string boardName(kMaxBoardName, '\xE9');
  const std::string playerName(kMaxPlayerName, '\xE9');
  for (int board = 2; board <= 1001; ++board) {
    members.push_back({board, boardName});
    std::vector<PlayerRow> players;
    for (int i = 0; i < 50; ++i) players.push_back({0, 999999 - i * 1000 - board, playerName});
    snapshots.push_back(Snapshot(board, "2026-03", 1, std::move(players)));
  }
  Packet table = MergeLeagueTable(members, snapshots, "2026-03");
  table.league = 65535;
  table.board = 65535;
  table.name = boardName;
  table.sequence = 999999999999999999;
  table.time = "2026-03-14T21:33:20Z";
  const MemberPackets packets(table);
  size_t largest = 0;
  for (const int board : {100, 500, 1001}) {  // none of them in the top ranks
    const Packet packet = packets.For(board);
    EXPECT_EQ(packet.players.size(), kTopRanks + 50);
    EXPECT_EQ(packet.members.size(), kTopRanks + 1);
    largest = std::max(largest, SignedPacket(packet, testing::HubKeys().secretKey).size());
  }
  EXPECT_LE(largest, kMaxLeaguePacketBytes);
  std::printf("[ bound ] the largest member packet of this league: %zu bytes\n", largest);
}

}  // namespace
}  // namespace league

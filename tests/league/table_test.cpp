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
  for (int i = 0; i < 20; ++i) table.players.push_back({11, 100 - i, "P" + std::to_string(i)});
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

}  // namespace
}  // namespace league

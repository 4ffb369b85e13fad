// What a receive takes and what it refuses, beyond a packet's own form: sequences no
// clock could have given, months far from the hub's, keys that let one board sign as
// another, file names that carry control bytes, and what killed runs left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "league_run.h"

namespace league {
namespace {

namespace fs = std::filesystem;
using testing::LeagueRun;

constexpr int64_t kNow = 1773523900;  // 2026-03-14T21:31:40Z
constexpr int64_t kDay = 86400;

// Board 11's snapshot of the fixture's players with another sequence and month.
std::string Snapshot11(int64_t sequence, const std::string& month = "2026-03",
                       const std::string& name = "Moonlight BBS") {
  Packet packet = testing::FixtureSnapshot();
  packet.sequence = sequence;
  packet.month = month;
  packet.name = name;
  return SignedPacket(packet, testing::BoardKeys().secretKey);
}

std::string PacketName(int board, int64_t sequence) {
  return PacketFileName(7, board, sequence);
}

TEST_F(LeagueRun, ASequenceMoreThanADayAheadIsRefusedAndLocksNoOneOut) {
  for (const int64_t sequence : {int64_t{999999999999999999}, kNow + kDay + 1}) {
    Put("hub/11/in/" + PacketName(11, sequence), Snapshot11(sequence));
  }
  logs_.clear();
  EXPECT_EQ(Receive(hub_, {kNow, "2026-03"}, Collect()).bad, 2);
  for (const std::string& line : logs_) {
    EXPECT_NE(line.find("more than a day ahead"), std::string::npos) << line;
  }
  // A day ahead is still taken, and the board's next packet after it too.
  Put("hub/11/in/" + PacketName(11, kNow + kDay), Snapshot11(kNow + kDay));
  EXPECT_EQ(Receive(hub_, {kNow, "2026-03"}, Collect()).taken, 1);
  Put("hub/11/in/" + PacketName(11, kNow + kDay + 1), Snapshot11(kNow + kDay + 1));
  EXPECT_EQ(Receive(hub_, {kNow + 60, "2026-03"}, Collect()).taken, 1);

  // A board refuses a league packet that far ahead as well.
  Packet league = testing::FixtureLeague();
  league.sequence = kNow + kDay + 1;
  Put("hub/11/out/tavi-7-1-" + std::to_string(league.sequence) + ".tlp",
      SignedPacket(league, testing::HubKeys().secretKey));
  for (const std::string& name : Files("hub/11/out")) {
    if (name != "tavi-7-1-" + std::to_string(league.sequence) + ".tlp") {
      fs::remove(dir_.Path() / "hub/11/out" / name);
    }
  }
  EXPECT_EQ(Receive(board11_, {kNow, "2026-03"}, Collect()).bad, 1);
}

TEST_F(LeagueRun, AStateBeyondTheClockIsSaidAndMended) {
  // A board whose state holds a number whose next would not fit the format sends with
  // the clock's.
  Put("b11/data/TAVILEAG.SEQ", "sent 999999999999999999\n");
  logs_.clear();
  Send(board11_, {kNow, "2026-03"}, Collect());
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_NE(logs_[0].find("TAVILEAG.SEQ"), std::string::npos) << logs_[0];
  EXPECT_NE(logs_[0].find("999999999999999999"), std::string::npos) << logs_[0];
  EXPECT_EQ(Files("hub/11/in"), std::vector<std::string>{PacketName(11, kNow + 1)});

  // A hub that took such a number from a board takes that board's packets again within a
  // day, not never.
  Put("hub/data/TAVILEAG.SEQ", "board 11 999999999999999999\n");
  logs_.clear();
  Receive(hub_, {kNow, "2026-03"}, Collect());
  EXPECT_NE(logs_.front().find("board 11's last sequence taken"), std::string::npos)
      << logs_.front();
  EXPECT_EQ(Receive(hub_, {kNow + kDay + 1, "2026-03"}, Collect()).taken, 0);
  Put("hub/11/in/" + PacketName(11, kNow + kDay + 1), Snapshot11(kNow + kDay + 1));
  EXPECT_EQ(Receive(hub_, {kNow + kDay + 1, "2026-03"}, Collect()).taken, 1);
}

TEST_F(LeagueRun, TheHubTakesSnapshotsOfItsMonthAndTheMonthsNextToIt) {
  const struct {
    const char* hubMonth;
    const char* month;
    bool taken;
  } cases[] = {
      {"2026-03", "2026-01", false}, {"2026-03", "2026-02", true},  {"2026-03", "2026-04", true},
      {"2026-03", "2026-05", false}, {"2026-03", "9999-12", false}, {"2026-01", "2025-12", true},
      {"2026-12", "2027-01", true},  {"2026-03", "2025-03", false},
  };
  int64_t sequence = kNow;
  for (const auto& c : cases) {
    ++sequence;
    Put("hub/11/in/" + PacketName(11, sequence), Snapshot11(sequence, c.month));
    logs_.clear();
    const ReceiveCounts counts = Receive(hub_, {sequence, c.hubMonth}, Collect());
    EXPECT_EQ(counts.taken, c.taken ? 1 : 0) << c.month << " at the hub's " << c.hubMonth;
    if (!c.taken && !logs_.empty()) {
      EXPECT_NE(logs_[0].find("more than a month from the league's month"), std::string::npos)
          << logs_[0];
    }
  }
  EXPECT_FALSE(fs::exists(dir_.Path() / "hub/data/snapshot-11-9999-12.tlp"));
}

TEST_F(LeagueRun, AMembersNameIsTheOneOfItsNewestSnapshot) {
  // April's snapshot first, then March's: the name is the newer packet's, whichever
  // month sorts last.
  Put("hub/11/in/" + PacketName(11, kNow), Snapshot11(kNow, "2026-04", "Sent In April"));
  Receive(hub_, {kNow, "2026-03"}, Collect());
  Put("hub/11/in/" + PacketName(11, kNow + 1), Snapshot11(kNow + 1, "2026-03", "Sent Last"));
  Receive(hub_, {kNow + 1, "2026-03"}, Collect());
  EXPECT_NE(Read("hub/data/TAVILEAG.JSON").find("{\"board\": 11, \"name\": \"Sent Last\"}"),
            std::string::npos)
      << Read("hub/data/TAVILEAG.JSON");
}

TEST_F(LeagueRun, APublicKeyServesOneMemberOnly) {
  const struct {
    std::string extra;
    const char* said;
  } cases[] = {
      {"member = 13 keys/b11.pub\n", "hub.cfg:11: member 13's public key is member 11's too"},
      {"member = 13 keys/hub.pub\n", "hub.cfg:11: member 13's public key is the hub's own"},
  };
  SendBoth(kNow);
  for (const auto& c : cases) {
    const Config hub = testing::HubConfigAt(dir_.Path(), c.extra);
    try {
      Receive(hub, {kNow, "2026-03"}, Collect());
      ADD_FAILURE() << c.said << ": the hub ran";
    } catch (const LeagueError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(Files("hub/11/in").size(), 1u);  // nothing was taken
}

TEST_F(LeagueRun, ControlBytesOfAFileNameReachNoLogLine) {
  const std::string name = "tavi-7-11-\x1b[2J\x07.tlp";
  Put("hub/11/in/" + name, "not a packet");
  logs_.clear();
  Receive(hub_, {kNow, "2026-03"}, Collect());
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_NE(logs_[0].find("tavi-7-11-\\x1b[2J\\x07.tlp"), std::string::npos) << logs_[0];
  for (const char c : logs_[0]) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << "a control byte";
  }
}

TEST_F(LeagueRun, WhatKilledRunsLeftIsRemovedByTheNext) {
  const std::vector<std::string> left = {
      "hub/11/out/.tavi-7-1-1773523800.tlp",  // a league packet half written
      "hub/data/TAVILEAG.SEQ.tmp.4000001.3",  // a state, a table and a snapshot half replaced
      "hub/data/TAVILEAG.JSON.tmp.4000001.4",  "hub/data/snapshot-11-2026-03.tlp.tmp.4000001.5",
      "b11/hub-out/.tavi-7-11-1773523800.tlp",  // a board's snapshot half written
  };
  const std::vector<std::string> others = {
      "hub/11/out/.tavi-8-1-1773523800.tlp",  // another league's
      "hub/11/out/.binkd-partial",            // the mailer's
      "hub/data/TAVIPLAY.DAT.tmp.4000001.1",  // the game's
      "hub/data/notes.tmp.4000001.1",
  };
  for (const std::string& path : left) Put(path, "left");
  for (const std::string& path : others) Put(path, "other");
  const Config board = ParseConfig(
      "role = board\nleague = 7\nboard = 11\nname = Moonlight BBS\ndata = b11/data\n"
      "key = keys/b11\noutbound = b11/hub-out\ninbound = hub/11/out\nhubkey = keys/hub.pub\n",
      (dir_.Path() / "b11.cfg").string());
  Send(board, {kNow, "2026-03"}, Collect());
  Receive(hub_, {kNow, "2026-03"}, Collect());  // nothing to take: it cleans all the same
  for (const std::string& path : left) EXPECT_FALSE(fs::exists(dir_.Path() / path)) << path;
  for (const std::string& path : others) EXPECT_TRUE(fs::exists(dir_.Path() / path)) << path;
}

TEST_F(LeagueRun, EachMemberGetsTheTopRanksAndItsOwnRowsWithTheirRanksInTheLeague) {
  WriteKey("keys/b13", testing::FixtureKeys(61));
  const Config hub = testing::HubConfigAt(dir_.Path(), "member = 13 keys/b13.pub\n");
  // Board 11's 50 players hold every top rank, board 12's the next 50, board 13's three the
  // last.
  const struct {
    int board;
    int players;
    int64_t top;
    KeyPair keys;
  } boards[] = {{11, 50, 9000, testing::BoardKeys()},
                {12, 50, 5000, testing::FixtureKeys(51)},
                {13, 3, 100, testing::FixtureKeys(61)}};
  for (const auto& b : boards) {
    Packet packet = testing::FixtureSnapshot();
    packet.board = b.board;
    packet.sequence = kNow;
    packet.players.clear();
    for (int i = 0; i < b.players; ++i) {
      packet.players.push_back(
          {0, b.top - i, "B" + std::to_string(b.board) + " P" + std::to_string(i)});
    }
    Put("hub/" + std::to_string(b.board) + "/in/" + PacketName(b.board, kNow),
        SignedPacket(packet, b.keys.secretKey));
  }
  ASSERT_EQ(Receive(hub, {kNow, "2026-03"}, Collect()).taken, 3);
  const Config board13 = testing::BoardConfigAt(dir_.Path(), 13, "Lucky 13", "keys/b13");
  ASSERT_EQ(Receive(board13, {kNow + 1, "2026-03"}, Collect()).taken, 1);
  const std::string json = Read("b13/data/TAVILEAG.JSON");
  EXPECT_NE(json.find("{\"rank\": 50, \"name\": \"B11 P49\""), std::string::npos) << json;
  EXPECT_NE(json.find("{\"rank\": 101, \"name\": \"B13 P0\""), std::string::npos) << json;
  EXPECT_NE(json.find("{\"rank\": 103, \"name\": \"B13 P2\""), std::string::npos) << json;
  EXPECT_EQ(json.find("B12 P"), std::string::npos) << "board 12's rows are neither top nor own";
  EXPECT_EQ(Shown("b13/data").size(), 53u);
  EXPECT_EQ(Shown("hub/data").size(), 103u);  // the hub's own table is whole
  EXPECT_NE(Read("b13/data/TAVILEAG.ANS").find("BOARDS 3 "), std::string::npos);
}

}  // namespace
}  // namespace league

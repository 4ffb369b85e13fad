// The commands over real folders: keygen's files, a board's send, the hub's receive and
// the board's, and the packets that change nothing (replayed, tampered, a stranger's,
// another league's, too big): each moved aside with one log line.
#include "league/commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "door/files/file_ops.h"
#include "league/files.h"
#include "league/table.h"
#include "league_run.h"

namespace league {
namespace {

namespace fs = std::filesystem;

using testing::LeagueRun;

// Walks one whole round with the clock passed in by hand, so exact file names can be expected: the
// boards send at 1773523805, the hub receives at 1773523900, the boards at 1773524000. The folders
// are crossed: hub/11/in is where board 11's packets arrive, and hub/11/out is where board 11
// picks up its own.
TEST_F(LeagueRun, BothBoardsShowBothBoardsPlayers) {
  SendBoth(1773523805);
  EXPECT_EQ(Files("b11/data"), (std::vector<std::string>{"TAVILEAG.LCK", "TAVILEAG.SEQ",
                                                         "TAVIPLAY.DAT", "TAVIPLAY.LCK"}));
  // The name holds league 7, sender 11 and the sequence, which on a first send is the time of the
  // send.
  ASSERT_EQ(Files("hub/11/in"), std::vector<std::string>{"tavi-7-11-1773523805.tlp"});
  const ReceiveCounts counts = Receive(hub_, {1773523900, "2026-03"}, Collect());
  EXPECT_EQ(counts.taken, 2);
  EXPECT_EQ(counts.bad, 0);
  EXPECT_TRUE(Files("hub/11/in").empty());  // taken and removed
  EXPECT_EQ(Files("hub/12/out"), std::vector<std::string>{"tavi-7-1-1773523900.tlp"});
  EXPECT_EQ(Read("hub/11/out/tavi-7-1-1773523900.tlp"), Read("hub/12/out/tavi-7-1-1773523900.tlp"));
  for (const Config* board : {&board11_, &board12_}) {
    Receive(*board, {1773524000, "2026-03"}, Collect());
  }
  const std::vector<std::string>& expected = testing::BothBoardsRows();
  EXPECT_EQ(Shown("hub/data"), expected);
  EXPECT_EQ(Shown("b11/data"), expected);
  EXPECT_EQ(Shown("b12/data"), expected);
  EXPECT_NE(Read("b12/data/TAVILEAG.TXT").find("BOB RAY               Sunny Side"),
            std::string::npos);
  EXPECT_NE(Read("b11/data/TAVILEAG.ANS").find("Moonlight BBS"), std::string::npos);
  EXPECT_TRUE(Files("hub/11/out").empty());
}

TEST_F(LeagueRun, APacketThatFailsChangesNothingAndIsMovedAsideWithOneLogLine) {
  SendBoth(1773523805);
  const std::string first = Read("hub/11/in/tavi-7-11-1773523805.tlp");
  Receive(hub_, {1773523900, "2026-03"}, Collect());
  // Taken after the good receive, so a later difference can come only from the bad packets.
  const std::map<std::string, std::string> before = HubFiles();

  // The replacement has the same ten characters' length and leaves the signature as it was. The
  // sequence inside is still 1773523805, already taken, yet the expected reason is the signature:
  // that check comes before the one for replays.
  std::string tampered = first;
  tampered.replace(tampered.find("player 400"), 10, "player 900");
  // A stranger signs as board 11, and as a board that is no member.
  Packet forged = ParsePacket(first).packet;
  // 1773523905 is newer than the last sequence taken, so the replay rule cannot be what refuses
  // these packets.
  forged.sequence += 100;
  Packet outsider = forged;
  outsider.board = 13;
  // Signed below with a board's key and not the stranger's, so that the league number is what is
  // wrong with it.
  Packet otherLeague = forged;
  otherLeague.league = 8;
  // The names all have the form that receive picks up, and the reason is a part of the expected
  // log line. The last case is one byte over the bound, the smallest size that must be refused.
  const struct {
    std::string name, bytes, reason;
  } cases[] = {
      {"tavi-7-11-1773523805.tlp", first, "is not newer than the last one taken"},
      {"tavi-7-11-1773523806.tlp", tampered, "bad signature"},
      {"tavi-7-11-1773523905.tlp", SignedPacket(forged, testing::StrangerKeys().secretKey),
       "bad signature (not board 11's key)"},
      {"tavi-7-13-1773523905.tlp", SignedPacket(outsider, testing::StrangerKeys().secretKey),
       "unknown board 13"},
      {"tavi-8-11-1773523905.tlp", SignedPacket(otherLeague, testing::BoardKeys().secretKey),
       "wrong league 8"},
      {"tavi-7-11-7.tlp", "TAVI-LEAGUE 1\nkind snapshot\n", "malformed: "},
      {"tavi-7-11-8.tlp", std::string(kMaxPacketBytes + 1, 'x'), "over its size bound"},
  };
  for (const auto& c : cases) dir_.Write("hub/11/in/" + c.name, c.bytes);
  // This name is not a packet's, so the file must stay in the inbound, uncounted and without a log
  // line.
  dir_.Write("hub/11/in/binkd-partial.dt", "not a packet");
  logs_.clear();
  const ReceiveCounts counts = Receive(hub_, {1773524000, "2026-03"}, Collect());
  EXPECT_EQ(counts.taken, 0);
  EXPECT_EQ(counts.bad, static_cast<int>(std::size(cases)));
  EXPECT_EQ(HubFiles(), before);
  EXPECT_EQ(Files("hub/11/in"), std::vector<std::string>{"binkd-partial.dt"});
  ASSERT_EQ(logs_.size(), std::size(cases));
  for (const auto& c : cases) {
    EXPECT_EQ(Read("hub/11/bad/" + c.name), c.bytes) << c.name;
    // The slash and the colon fence in the whole file name, so a line about a longer name that
    // contains this one does not match.
    const auto line = std::find_if(logs_.begin(), logs_.end(), [&](const std::string& l) {
      return l.find("/" + c.name + ":") != std::string::npos;
    });
    ASSERT_NE(line, logs_.end()) << c.name;
    EXPECT_NE(line->find(c.reason), std::string::npos) << *line;
    // 21:33:20Z on that day is 1773524000, the time handed to Receive: log lines are stamped with
    // the run's time, not the machine's clock.
    EXPECT_EQ(line->rfind("2026-03-14T21:33:20Z bad packet ", 0), 0u) << *line;
  }
  // A replay of the same name again keeps both copies.
  dir_.Write("hub/11/in/tavi-7-11-1773523805.tlp", first);
  Receive(hub_, {1773524000, "2026-03"}, Collect());
  EXPECT_EQ(Read("hub/11/bad/tavi-7-11-1773523805.tlp.1"), first);
}

TEST_F(LeagueRun, ABoardTakesOnlyTheHubsNewerLeaguePackets) {
  SendBoth(1773523805);
  Receive(hub_, {1773523900, "2026-03"}, Collect());
  const std::string league = Read("hub/11/out/tavi-7-1-1773523900.tlp");
  Receive(board11_, {1773524000, "2026-03"}, Collect());
  const std::string shown = Read("b11/data/TAVILEAG.JSON");
  ASSERT_FALSE(shown.empty());

  // Sequence 1773523910 and a single row: were this packet taken, the board's table would visibly
  // shrink.
  Packet newer = ParsePacket(league).packet;
  newer.sequence += 10;
  newer.players.resize(1);
  Packet snapshot = ParsePacket(Read("hub/data/snapshot-12-2026-03.tlp")).packet;
  dir_.Write("hub/11/out/tavi-7-1-1773523900.tlp", league);  // the same again
  dir_.Write("hub/11/out/tavi-7-1-1773523910.tlp",
             SignedPacket(newer, testing::StrangerKeys().secretKey));
  dir_.Write("hub/11/out/tavi-7-12-1773523805.tlp",
             SignedPacket(snapshot, testing::HubKeys().secretKey));
  logs_.clear();
  const ReceiveCounts counts = Receive(board11_, {1773524100, "2026-03"}, Collect());
  EXPECT_EQ(counts.bad, 3);
  EXPECT_EQ(Read("b11/data/TAVILEAG.JSON"), shown);
  ASSERT_EQ(logs_.size(), 3u);
  // The snapshot is logged first although its name sorts last of the three ('2' comes after '-').
  // Its sequence, 1773523805, is the lowest, which fits an order by sequence. The hub's good
  // signature does not help a packet of the wrong kind.
  EXPECT_NE(logs_[0].find("a board's snapshot, not a league packet"), std::string::npos)
      << logs_[0];

  // The same name and sequence as the stranger's packet refused above, now with the hub's
  // signature. It is taken, so a refused packet must not move the last sequence forward; otherwise
  // a forgery could block the genuine one. The single row left shows that a league packet replaces
  // the table and is not merged into it.
  dir_.Write("hub/11/out/tavi-7-1-1773523910.tlp",
             SignedPacket(newer, testing::HubKeys().secretKey));
  EXPECT_EQ(Receive(board11_, {1773524100, "2026-03"}, Collect()).taken, 1);
  EXPECT_EQ(Shown("b11/data"), std::vector<std::string>{"12 \"BOB RAY\" 550"});
}

TEST_F(LeagueRun, AnotherMonthsSnapshotIsKeptApart) {
  SendBoth(1773523805);
  PlayerFile("b12", {{"NEW MONTH", 50}});
  dir_.Write("b12/data/TAVIPLAY.DAT",
             Read("b12/data/TAVIPLAY.DAT").replace(0, 4, "0426"));  // b12 is in April already
  // Drops the March packet that SendBoth left, so the hub has nothing but April from board 12.
  // Send has to make the folder again.
  fs::remove_all(dir_.Path() / "hub/12/in");
  Send(board12_, {1773523806, "2026-04"}, Collect());
  // The hub runs for March: board 12 is still listed by name but has no rows, and its April
  // snapshot is stored under that month's own file name.
  Receive(hub_, {1773523900, "2026-03"}, Collect());
  EXPECT_EQ(Shown("hub/data"),
            (std::vector<std::string>{"11 \"ANN LEE\" 400", "11 \"CY DEE\" 200"}));
  EXPECT_NE(Read("hub/data/TAVILEAG.JSON").find("{\"board\": 12, \"name\": \"Sunny Side\"}"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir_.Path() / "hub/data/snapshot-12-2026-04.tlp"));
}

// A sequence is the time of the send, or the last one plus one when the clock is not ahead of it.
// The first send gives 1773523805; the second, at 1773523000, gives 1773523806; the third has no
// state to read and gives its own time, 1773523900.
TEST_F(LeagueRun, SequencesOnlyGrowEvenWhenTheStateIsLostOrTheClockGoesBack) {
  Send(board11_, {1773523805, "2026-03"}, Collect());
  Send(board11_, {1773523000, "2026-03"}, Collect());  // the clock went back
  fs::remove(dir_.Path() / "b11/data/TAVILEAG.SEQ");
  Send(board11_, {1773523900, "2026-03"}, Collect());  // the state is gone: the time is newer
  EXPECT_EQ(Files("hub/11/in"),
            (std::vector<std::string>{"tavi-7-11-1773523805.tlp", "tavi-7-11-1773523806.tlp",
                                      "tavi-7-11-1773523900.tlp"}));
  EXPECT_EQ(Read("b11/data/TAVILEAG.SEQ"), "sent 1773523900\n");
  const ReceiveCounts counts = Receive(hub_, {1773524000, "2026-03"}, Collect());
  // All three in one run: they have to be taken in rising order, or the later ones would make the
  // earlier ones look like replays.
  EXPECT_EQ(counts.taken, 3);
}

TEST_F(LeagueRun, SendReadsBesideADoorThatHoldsTheGamesSharedLock) {
  // A door reading the standings holds TAVIPLAY.LCK shared; send takes it shared too.
  const door::FileLock reader((dir_.Path() / "b11/data/TAVIPLAY.LCK").string(),
                              door::LockMode::Shared);
  // The reader's lock lives until the test ends, so it is held during the whole send.
  Send(board11_, {1773523805, "2026-03"}, Collect());
  EXPECT_EQ(Files("hub/11/in").size(), 1u);
  EXPECT_EQ(ParsePacket(Read("hub/11/in/tavi-7-11-1773523805.tlp")).packet.players.size(), 2u);
}

TEST_F(LeagueRun, ABoardWithoutAPlayerFileSendsAnEmptyMonth) {
  fs::remove(dir_.Path() / "b11/data/TAVIPLAY.DAT");
  Send(board11_, {1773523805, "2026-05"}, Collect());
  const Packet packet = ParsePacket(Read("hub/11/in/tavi-7-11-1773523805.tlp")).packet;
  // With no player file to read, the month can come only from the run's own clock argument.
  EXPECT_EQ(packet.month, "2026-05");
  EXPECT_TRUE(packet.players.empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "b11/data/TAVIPLAY.LCK"));  // the game's to make
}

TEST_F(LeagueRun, KeygenMakesAPrivateSecretKeyAndNeverOverwrites) {
  const std::string path = (dir_.Path() / "keys/new").string();
  const mode_t umask = ::umask(0);  // the mode comes from the creation, not from a umask
  Keygen(path, Collect());
  ::umask(umask);
  struct stat facts {};
  ASSERT_EQ(stat(path.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  const SecretKey secret = LoadSecretKey(path);
  const PublicKey shown = LoadPublicKey(path + ".pub");
  // The two files must belong together: the public key derived from the secret one is what the
  // .pub file holds, and the report shows it in hex for passing on.
  EXPECT_EQ(secret.PublicHalf(), shown);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find(Hex(shown.data(), shown.size())), std::string::npos);

  const std::string before = Read("keys/new");
  EXPECT_THROW(Keygen(path, Collect()), LeagueError);
  fs::remove(path + ".pub");
  // The secret file alone is enough to refuse. A fresh .pub beside the old secret key would not
  // match it, so none may be written either.
  EXPECT_THROW(Keygen(path, Collect()), LeagueError);  // the secret key is still there
  EXPECT_EQ(Read("keys/new"), before);
  EXPECT_FALSE(fs::exists(path + ".pub"));

  ::chmod(path.c_str(), 0640);
  try {
    LoadSecretKey(path);
    ADD_FAILURE() << "a secret key open to its group was used";
  } catch (const LeagueError& error) {
    // The message gives the mode in octal, as chmod takes it.
    EXPECT_NE(std::string(error.what()).find("mode 0640"), std::string::npos) << error.what();
  }
}

TEST_F(LeagueRun, AKeyThatCannotBeReadNamesItsConfigurationLine) {
  fs::remove(dir_.Path() / "keys/b12.pub");
  try {
    Receive(hub_, {1773523900, "2026-03"}, Collect());
    ADD_FAILURE() << "ran without a member's key";
  } catch (const LeagueError& error) {
    EXPECT_NE(std::string(error.what()).find("hub.cfg:10: "), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("b12.pub"), std::string::npos) << error.what();
  }
}

// A number after .tlp is accepted, but a leading dot, another suffix, a bare final dot, capitals
// or missing numbers are not. A writer can therefore work under a dot name and rename when done,
// and receive will not see half a packet.
TEST(LeagueFileNames, ReceiveTakesItsPacketsAndLeavesEveryOtherFile) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"tavi-7-11-1773523805.tlp", true}, {"tavi-7-11-5.tlp.1", true},  // a mailer's second copy
      {".tavi-7-11-5.tlp", false},                                      // still being written
      {"tavi-7-11-5.tlp.tmp", false},     {"tavi-7-11-5.tlp.", false}, {"0001abcd.dt", false},
      {"TAVI-7-11-5.TLP", false},         {"tavi-.tlp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPacketFileName(c.name), c.taken) << c.name;
  EXPECT_EQ(PacketFileName(7, 11, 1773523805), "tavi-7-11-1773523805.tlp");
}

}  // namespace
}  // namespace league

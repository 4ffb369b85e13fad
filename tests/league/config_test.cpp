// The configuration file: a board's and a hub's, and the clear error, naming the line,
// of every kind of bad one.
#include "league/config.h"

#include <gtest/gtest.h>

#include "league/packet.h"

namespace league {
namespace {

// The line numbers expected below count from the comment line: role is 2, board 4, name 5, key 7,
// outbound 8, and a line added at the end is 11. The capital in League checks that keys are
// matched without regard to case.
const std::string kBoard =
    "# a board of league 7\n"
    "role = board\n"
    "League = 7\n"
    "board = 11\n"
    "name = Moonlight BBS\n"
    "data = /bbs/doors/tavi\n"
    "key = keys/board.key\n"
    "outbound = /var/spool/ftn/league/out\n"
    "inbound = /var/spool/ftn/league/in\n"
    "hubkey = keys/hub.pub\n";

const std::string kHub =
    "role = hub\r\n"
    "league = 7\r\n"
    "board = 1\r\n"
    "name = League Hub\r\n"
    "data = table\r\n"
    "key = /etc/tavi-league/hub.key\r\n"
    "outbound = /srv/league/%BOARD%/out\r\n"
    "inbound = /srv/league/%BOARD%/in\r\n"
    "member = 11 keys/board 11.pub\r\n"
    "member = 12   /etc/tavi-league/12.pub\r\n";

TEST(LeagueConfig, ABoardsSettings) {
  const Config config = ParseConfig(kBoard, "/etc/tavi-league/board.cfg");
  EXPECT_EQ(config.role, Role::Board);
  EXPECT_EQ(config.league, 7);
  EXPECT_EQ(config.board, 11);
  EXPECT_EQ(config.name, "Moonlight BBS");
  EXPECT_EQ(config.data, "/bbs/doors/tavi");
  EXPECT_EQ(config.key, "/etc/tavi-league/keys/board.key");  // from the file's folder
  EXPECT_EQ(config.hubkey, "/etc/tavi-league/keys/hub.pub");
  // Kept so that a later failure to load the key can name the line it came from.
  EXPECT_EQ(config.keyLine, 7);
  EXPECT_TRUE(config.members.empty());
}

// A configuration path without a folder makes relative paths start with "./", while absolute ones
// stay as written.
TEST(LeagueConfig, AHubsSettingsAndItsMembers) {
  const Config config = ParseConfig(kHub, "hub.cfg");
  EXPECT_EQ(config.role, Role::Hub);
  EXPECT_EQ(config.data, "./table");
  ASSERT_EQ(config.members.size(), 2u);
  EXPECT_EQ(config.members[0].board, 11);
  EXPECT_EQ(config.members[0].keyPath, "./keys/board 11.pub");
  EXPECT_EQ(config.members[0].line, 9);
  EXPECT_EQ(config.members[1].keyPath, "/etc/tavi-league/12.pub");
  EXPECT_EQ(ForBoard(config.outbound, 12), "/srv/league/12/out");
  // Every %BOARD% in the path is replaced, not just the first, and the number is written without
  // padding.
  EXPECT_EQ(ForBoard("/a/%BOARD%/b%BOARD%", 7), "/a/7/b7");
}

// Changes the first match only. A case whose text is no longer in the sample is reported here, and
// the text comes back unchanged, since replace at npos would throw and end the whole test.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The expected messages are beginnings, so the wording after them is free. A setting that is
// absent has no line to name, which is why those cases start with "c.cfg: " and no number. Values
// sit just past a limit where there is one: 31 bytes for a name of at most 30, and 0 for a board
// number.
TEST(LeagueConfig, ABadConfigurationNamesItsLine) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {Replaced(kBoard, "role = board", "role = node"), "c.cfg:2: role must be board or hub"},
      {Replaced(kBoard, "board = 11", "board 11"), "c.cfg:4: not KEY = VALUE"},
      {Replaced(kBoard, "board = 11", "board = 0"), "c.cfg:4: board must be a number"},
      {Replaced(kBoard, "board = 11", "board = 70000"), "c.cfg:4: board must be a number"},
      {Replaced(kBoard, "League = 7", "League = seven"), "c.cfg:3: league must be a number"},
      {Replaced(kBoard, "name = Moonlight BBS", "name = " + std::string(31, 'N')),
       "c.cfg:5: name is longer than 30 bytes"},
      {Replaced(kBoard, "name = Moonlight BBS", "name =  "), "c.cfg:5: name has no value"},
      {Replaced(kBoard, "name = Moonlight BBS", "name = Moon\x1b[2Jlight"),
       "c.cfg:5: a control character"},
      // A tab is no control character of the file, but no packet can carry it.
      {Replaced(kBoard, "name = Moonlight BBS", "name = Moon\tlight"),
       "c.cfg:5: name: a tab cannot travel in a packet"},
      {Replaced(kHub, "name = League Hub", "name = League\tHub"),
       "c.cfg:4: name: a tab cannot travel in a packet"},
      {kBoard + "colour = blue\n", "c.cfg:11: unknown key \"colour\""},
      {kBoard + "board = 12\n", "c.cfg:11: board is given twice (first at line 4)"},
      {kBoard + "member = 12 x.pub\n", "c.cfg:11: member lines are for a hub"},
      {Replaced(kBoard, "hubkey = keys/hub.pub\n", ""), "c.cfg: no hubkey"},
      {Replaced(kBoard, "key = keys/board.key\n", ""), "c.cfg: no key"},
      {Replaced(kBoard, "league/out", "%BOARD%/out"), "c.cfg:8: outbound: %BOARD% is for a hub"},
      {Replaced(kHub, "/srv/league/%BOARD%/out", "/srv/league/out"),
       "c.cfg:7: outbound must hold %BOARD%"},
      {kHub + "hubkey = h.pub\n", "c.cfg:11: hubkey is for a board"},
      {kHub + "member = 11 again.pub\n", "c.cfg:11: member 11 is given twice"},
      {kHub + "member = 1 self.pub\n", "c.cfg:11: a member has the hub's own number"},
      {kHub + "member = 13\n", "c.cfg:11: member must be a board number"},
      {Replaced(kHub, "member = 11 keys/board 11.pub\r\nmember = 12   /etc/tavi-league/12.pub\r\n",
                ""),
       "c.cfg: no member"},
  };
  for (const auto& c : cases) {
    try {
      ParseConfig(c.text, "c.cfg");
      // Reached when nothing was thrown; it records the failure and lets the remaining cases run.
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const ConfigError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u)
          << "expected \"" << c.message << "\", got \"" << error.what() << "\"";
    }
  }
}

// Boards 2 to 65535 make 65534 members, everyone but the hub, which is 1. The key files named do
// not exist, and parsing does not open them.
TEST(LeagueConfig, AHubTakesEveryBoardNumberButItsOwn) {
  std::string most = Replaced(
      kHub, "member = 11 keys/board 11.pub\r\nmember = 12   /etc/tavi-league/12.pub\r\n", "");
  for (int board = 2; board <= kMaxNumber; ++board) {
    most += "member = " + std::to_string(board) + " k/" + std::to_string(board) + ".pub\n";
  }
  // A line with a five-digit board takes 27 bytes, so the text comes to about 1.75 million. The
  // size limit has to leave room for a full league, or the member limit could not be reached.
  ASSERT_LE(most.size(), kMaxConfigBytes);
  EXPECT_EQ(ParseConfig(most, "c.cfg").members.size(), kMaxLeagueMembers);
  // One more can only be the hub's own number, or one beyond the format's.
  for (const char* more : {"member = 1 k/1.pub\n", "member = 65536 k/x.pub\n"}) {
    EXPECT_THROW(ParseConfig(most + more, "c.cfg"), ConfigError) << more;
  }
}

}  // namespace
}  // namespace league

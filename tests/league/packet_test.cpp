// The packet format: the fixtures' exact bytes, the signature over exactly the signed
// part, names in every byte, and the strict parser's refusals.
#include "league/packet.h"

#include <gtest/gtest.h>

#include "league_fixture.h"

namespace league {
namespace {

using testing::BoardKeys;
using testing::FixtureFile;
using testing::FixtureLeague;
using testing::FixtureSnapshot;
using testing::HubKeys;
using testing::StrangerKeys;

// The comparison covers whole files, signature line included, so a change in the writer, in a
// fixture packet or in a key's seed fails here as well as a change in the format.
TEST(PacketFormat, TheFixturesAreWhatSigningGives) {
  // Any change to the bytes on the wire shows here: a board and a hub of different
  // versions would no longer understand each other.
  EXPECT_EQ(SignedPacket(FixtureSnapshot(), BoardKeys().secretKey), FixtureFile("snapshot.tlp"));
  EXPECT_EQ(SignedPacket(FixtureLeague(), HubKeys().secretKey), FixtureFile("league.tlp"));
  // FixtureLeague(1) has ranks and totals filled in although version 1 carries neither. Equal
  // bytes therefore also show that the writer leaves them out for this version.
  EXPECT_EQ(SignedPacket(FixtureLeague(1), HubKeys().secretKey), FixtureFile("league-v1.tlp"));
}

TEST(PacketFormat, ALeaguePacketOfEitherVersionParsesIntoTheSameFields) {
  // Version 1 (a hub of an older version) says no rank and no totals: its rows are the
  // whole table.
  for (const char* file : {"league.tlp", "league-v1.tlp"}) {
    SCOPED_TRACE(file);
    const std::string bytes = FixtureFile(file);
    const ParsedPacket parsed = ParsePacket(bytes);
    const Packet& packet = parsed.packet;
    // The default version 2 packet serves both files, as just its player rows are compared. For
    // league-v1.tlp the parser has to work out what the text lacks: ranks 1, 2, 3 by place, boards
    // 2 from the two member lines, and playerCount 3 from the three rows.
    const Packet expected = FixtureLeague();
    EXPECT_EQ(packet.version, std::string(file) == "league.tlp" ? 2 : 1);
    EXPECT_EQ(packet.kind, PacketKind::League);
    EXPECT_EQ(packet.league, 7);
    EXPECT_EQ(packet.board, 1);
    EXPECT_EQ(packet.name, "League Hub");
    EXPECT_EQ(packet.month, "2026-03");
    EXPECT_EQ(packet.sequence, 1773524000);
    EXPECT_EQ(packet.time, "2026-03-14T21:33:20Z");
    EXPECT_EQ(packet.boards, 2);
    EXPECT_EQ(packet.playerCount, 3);
    // ASSERT, not EXPECT: the next line reads members[1], which would be past the end of a shorter
    // list. The check of the player count guards the loop in the same way.
    ASSERT_EQ(packet.members.size(), 2u);
    EXPECT_EQ(packet.members[1].name, "100% Fun");
    ASSERT_EQ(packet.players.size(), 3u);
    for (size_t i = 0; i < packet.players.size(); ++i) {
      EXPECT_EQ(packet.players[i].rank, expected.players[i].rank);
      EXPECT_EQ(packet.players[i].board, expected.players[i].board);
      EXPECT_EQ(packet.players[i].net, expected.players[i].net);
      EXPECT_EQ(packet.players[i].name, expected.players[i].name);
    }
    // signedSize is the offset at which the signed part ends and the signature line starts.
    // VerifyPacket needs it together with the very bytes that were parsed, so a wrong offset would
    // check the signature over the wrong text.
    EXPECT_EQ(bytes.substr(parsed.signedSize), bytes.substr(bytes.find("signature ")));
    EXPECT_TRUE(VerifyPacket(bytes, parsed, HubKeys().publicKey));
  }
}

TEST(PacketSignature, OnlyTheSignersKeyOverTheSameBytesVerifies) {
  const std::string bytes = FixtureFile("snapshot.tlp");
  const ParsedPacket parsed = ParsePacket(bytes);
  EXPECT_TRUE(VerifyPacket(bytes, parsed, BoardKeys().publicKey));
  EXPECT_FALSE(VerifyPacket(bytes, parsed, StrangerKeys().publicKey));
  EXPECT_FALSE(VerifyPacket(bytes, parsed, HubKeys().publicKey));
  // Every change of one byte anywhere is refused: by the parser, or by the signature.
  int refusedByParser = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    // The first mask flips the lowest bit, the second the bit that parts upper from lower case.
    // "league 7" becomes "league 6" with the first, still in good form, so the signature has to
    // refuse it; a line end becomes byte 0x0B or '*', which breaks the line structure.
    for (const char change : {'\x01', '\x20'}) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(changed[at] ^ change);
      try {
        // The changed text is parsed afresh, so that the signature check uses the offsets and the
        // signature found in these bytes and not those of the untouched packet.
        const ParsedPacket again = ParsePacket(changed);
        EXPECT_FALSE(VerifyPacket(changed, again, BoardKeys().publicKey)) << "byte " << at;
      } catch (const PacketError&) {
        ++refusedByParser;
      }
    }
  }
  // Shows that the catch branch was really taken. The exact number is left open, since it depends
  // on the fixture's text and on how strict the parser is.
  EXPECT_GT(refusedByParser, 0);
}

TEST(PacketNames, EveryByteButTheControlsTravelsAndComesBack) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    // The byte stands between two letters, so a blank is tested inside a name and not at its edge.
    // A blank gives the token "A%20Z", and byte 0x89 gives "A%89Z".
    const std::string name = "A" + std::string(1, static_cast<char>(byte)) + "Z";
    const std::string token = EncodeName(name);
    for (const char c : token) {
      // Blanks separate the fields of a line, so a token may hold none. The test works for either
      // kind of char: a raw byte above 127 is negative where char is signed and fails the first
      // half, and is too large where it is unsigned and fails the second.
      EXPECT_TRUE(c > 0x20 && c < 0x7F) << "byte " << byte << " gives " << token;
    }
    EXPECT_EQ(DecodeName(token), name) << token;
  }
}

// A name has a single spelling: upper-case hex digits, and escapes just for bytes that need them.
// If "%41" were taken as well as "A", two different texts could carry the same name.
TEST(PacketNames, OnlyTheOneFormIsAccepted) {
  const struct {
    const char* token;
    bool accepted;
  } cases[] = {
      {"ANN%20LEE", true}, {"%E9T%C9", true}, {"100%25", true},
      {"ANN LEE", false},  {"%e9", false},    {"%41", false},  // 'A' stands for itself
      {"%1B", false},      {"%7F", false},    {"%0A", false},  // control bytes, encoded
      {"AB%2", false},     {"AB%", false},    {"%G0", false},
  };
  // DecodeName reports a bad token with an empty optional and not with an exception, so
  // has_value() is the whole verdict.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeName(c.token).has_value(), c.accepted) << c.token;
  }
}

// A fixture text with one change, and the reason the parser must give.
struct Malformed {
  const char* what;
  std::string bytes;
  // Looked for as a part of the error text, so the wording around it may change freely.
  const char* reason;
};

// Changes the first place where `from` stands, and an empty `to` deletes it. If `from` is missing,
// the text comes back unchanged and the test fails here, so an edited fixture can't quietly turn a
// case into a test of a valid packet.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // EXPECT, because the ASSERT macros return without a value and don't compile in a function that
  // returns a string.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The 128 zeros have the form of a signature, 64 bytes in hex, but sign nothing. That is enough
// for ParsePacket, which checks the form; whether the signature fits is left to VerifyPacket.
std::string Unsigned(const Packet& packet) {
  return PacketBody(packet) + "signature " + std::string(128, '0') + "\n";
}

TEST(PacketParser, RefusesWhatIsNotTheOneForm) {
  const std::string snapshot = FixtureFile("snapshot.tlp");
  // `league` is the version 1 file, with rows of board, net and name; `ranked` is version 2, with
  // a rank before them and the two totals. Cases about ranks or totals have to start from
  // `ranked`.
  const std::string league = FixtureFile("league-v1.tlp");
  const std::string ranked = FixtureFile("league.tlp");
  std::string tooBigRanked = ranked;
  // As many bytes as the bound are added to a text that already has some, so the result is over it
  // whatever the fixture's size. The run of x would be a bad line too; expecting "size bound"
  // shows that the size is checked first.
  tooBigRanked.insert(tooBigRanked.find("end\n"), std::string(kMaxLeaguePacketBytes, 'x'));
  std::string manyRows = Unsigned(FixtureSnapshot());
  std::string rows;
  for (int i = 0; i < 51; ++i) rows += "player 5 P" + std::to_string(i) + "\n";
  // The 51 rows are put in as text, because PacketBody checks the packet it writes. The replaced
  // lines must match the encoded fixture exactly: blanks as %20, but the quotes as they are.
  manyRows = Replaced(manyRows, "player 1000 ZO%89%20\"Q\"%20NG\nplayer 855 ANN%20LEE\n", rows);
  std::string tooBig = snapshot;
  tooBig.insert(tooBig.find("end\n"), std::string(kMaxPacketBytes, 'x'));

  // The changed fixtures keep their old signature, which no longer fits, yet the expected reason
  // is about the form: ParsePacket judges that without a key. The reason also tells which rule
  // caught the change; "player 855" turned into "player 1001", for instance, stands below a row of
  // 1000 and breaks the ranking order.
  const std::vector<Malformed> cases = {
      {"CR LF line ends", Replaced(snapshot, "kind snapshot\n", "kind snapshot\r\n"), "printable"},
      {"no last line end", snapshot.substr(0, snapshot.size() - 1), "line end"},
      {"a snapshot of version 2", Replaced(snapshot, "TAVI-LEAGUE 1", "TAVI-LEAGUE 2"),
       "TAVI-LEAGUE 1"},
      {"another version", Replaced(ranked, "TAVI-LEAGUE 2", "TAVI-LEAGUE 3"), "TAVI-LEAGUE 2"},
      {"an unknown kind", Replaced(snapshot, "kind snapshot", "kind table"), "kind"},
      {"league 0", Replaced(snapshot, "league 7", "league 0"), "league"},
      {"league above 65535", Replaced(snapshot, "league 7", "league 65536"), "league"},
      {"a leading zero", Replaced(snapshot, "board 11", "board 011"), "board"},
      {"month 13", Replaced(snapshot, "month 2026-03", "month 2026-13"), "month"},
      {"February 30", Replaced(snapshot, "2026-03-14T", "2026-02-30T"), "time"},
      {"a local time", Replaced(snapshot, "21:30:05Z", "21:30:05+01"), "time"},
      {"two blanks", Replaced(snapshot, "player 855 ANN", "player 855  ANN"), "player"},
      {"a trailing blank", Replaced(snapshot, "board 11\n", "board 11 \n"), "board"},
      {"a name of 21 bytes", Replaced(snapshot, "ANN%20LEE", "ABCDEFGHIJKLMNOPQRSTU"), "1 to 20"},
      {"an escape in a name", Replaced(snapshot, "ANN%20LEE", "ANN%1BLEE"), "encoded"},
      {"a raw escape byte",
       Replaced(snapshot, "ANN%20LEE",
                "ANN\x1b"
                "LEE"),
       "printable"},
      {"a byte above 127", Replaced(snapshot, "ANN%20LEE", "ANN\xe9"), "printable"},
      {"rows out of order", Replaced(snapshot, "player 855", "player 1001"), "ranking order"},
      {"a net score of 0", Replaced(snapshot, "player 855", "player 0"), "net score"},
      {"51 rows in a snapshot", manyRows, "more than 50"},
      {"a board's row in a league packet", Replaced(league, "player 12 1610", "player 1610"),
       "3 fields"},
      {"a player of no listed member", Replaced(league, "player 12 1610", "player 13 1610"),
       "not a listed member"},
      {"members out of order", Replaced(league, "member 12", "member 10"), "ascending"},
      {"a league packet without members",
       Replaced(league, "member 11 Moonlight%20BBS\nmember 12 100%25%20Fun\n", ""), "members"},
      {"version 2 without its totals", Replaced(ranked, "boards 2\nplayers 3\n", ""), "boards"},
      {"a ranked row in version 1", Replaced(league, "player 12 1610", "player 1 12 1610"),
       "3 fields"},
      {"a row without its rank", Replaced(ranked, "player 1 12 1610", "player 12 1610"),
       "4 fields"},
      {"ranks that do not rise", Replaced(ranked, "player 3 11 855", "player 2 11 855"),
       "do not rise"},
      {"a rank beyond the players", Replaced(ranked, "player 3 11 855", "player 4 11 855"), "rank"},
      {"rank 0", Replaced(ranked, "player 1 12 1610", "player 0 12 1610"), "rank"},
      {"more members than boards", Replaced(ranked, "boards 2", "boards 1"), "member lines"},
      {"players with a leading zero", Replaced(ranked, "players 3", "players 03"), "players"},
      {"version 2 over its size bound", tooBigRanked, "size bound"},
      {"no end line", Replaced(snapshot, "end\n", ""), "end"},
      {"an upper-case signature", Replaced(snapshot, "signature ", "signature A"), "signature"},
      {"more after the signature", snapshot + "player 5 X\n", "after the signature"},
      {"over the size bound", tooBig, "size bound"},
  };
  for (const Malformed& c : cases) {
    try {
      ParsePacket(c.bytes);
      // Reached when ParsePacket returned normally. An exception of another type than PacketError
      // isn't caught here and fails the test through GoogleTest.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PacketError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

TEST(PacketWriter, NeverWritesWhatAReceiverRefuses) {
  Packet packet = FixtureSnapshot();
  packet.players[0].name = std::string(21, 'X');
  EXPECT_THROW(PacketBody(packet), PacketError);
  // A fresh packet, since the name of 21 bytes would still make PacketBody throw and hide whether
  // the order is checked.
  packet = FixtureSnapshot();
  std::swap(packet.players[0], packet.players[1]);  // not in ranking order
  EXPECT_THROW(PacketBody(packet), PacketError);
}

TEST(PacketTimes, UtcTextsOfSecondsSince1970) {
  EXPECT_EQ(UtcTimeText(0), "1970-01-01T00:00:00Z");
  // A leap day in a century year: 2000 is divisible by 400 and so has a February 29. The value is
  // 11016 days of 86400 seconds, 10957 up to the start of 2000 and 59 more.
  EXPECT_EQ(UtcTimeText(951782400), "2000-02-29T00:00:00Z");
  // The same pair as sequence and time in FixtureSnapshot.
  EXPECT_EQ(UtcTimeText(1773523805), "2026-03-14T21:30:05Z");
  EXPECT_TRUE(IsUtcTimeText("2024-02-29T23:59:59Z"));
  // This text and the next have the right shape, so a check of digits and separators alone would
  // pass them. 2023 has no February 29, and hours end at 23.
  EXPECT_FALSE(IsUtcTimeText("2023-02-29T12:00:00Z"));
  EXPECT_FALSE(IsUtcTimeText("2024-02-28T24:00:00Z"));
}

namespace bounds {

// A packet's text written here from the format's own description, with a signature of
// zeros: so a bound the parser moved shows, whatever the writer does.
std::string Text(const Packet& packet) {
  const bool league = packet.kind == PacketKind::League;
  const bool ranked = packet.version == 2;
  std::string text = "TAVI-LEAGUE " + std::to_string(packet.version) + "\nkind " +
                     std::string(league ? "league" : "snapshot") + "\nleague " +
                     std::to_string(packet.league) + "\nboard " + std::to_string(packet.board) +
                     "\nname " + EncodeName(packet.name) + "\nmonth " + packet.month +
                     "\nsequence " + std::to_string(packet.sequence) + "\ntime " + packet.time +
                     "\n";
  if (ranked) {
    text += "boards " + std::to_string(packet.boards) + "\nplayers " +
            std::to_string(packet.playerCount) + "\n";
  }
  for (const MemberRow& member : packet.members) {
    text += "member " + std::to_string(member.board) + " " + EncodeName(member.name) + "\n";
  }
  for (const PlayerRow& player : packet.players) {
    // The fields before the name depend on kind and version: "player 1000 ..." in a snapshot,
    // "player 12 1610 ..." in a league packet of version 1, "player 1 12 1610 ..." in version 2.
    // Values are written unchecked, which lets the cases below go beyond a bound.
    text += "player " + (ranked ? std::to_string(player.rank) + " " : std::string()) +
            (league ? std::to_string(player.board) + " " : std::string()) +
            std::to_string(player.net) + " " + EncodeName(player.name) + "\n";
  }
  return text + "end\nsignature " + std::string(128, '0') + "\n";
}

// `count` rows of one board, net scores falling from 1000.
std::vector<PlayerRow> Rows(int board, size_t count) {
  std::vector<PlayerRow> rows;
  for (size_t i = 0; i < count; ++i) {
    // Falling nets and rising ranks keep the rows in ranking order without ties: row 51 is "P50"
    // with net 950 and rank 51. The net would reach 0 after 1000 rows, so `count` has to stay at
    // or below that.
    rows.push_back({board, 1000 - static_cast<int64_t>(i), "P" + std::to_string(i),
                    static_cast<int64_t>(i) + 1});
  }
  return rows;
}

// A league packet of version 2 of exactly `size` bytes: full rows of many members, then
// member names as long as they must be.
Packet RankedOfSize(size_t size) {
  Packet packet = FixtureLeague();
  packet.members.clear();
  packet.players.clear();
  for (int board = 1; board <= static_cast<int>(kMaxMembers); ++board) {
    // Names start at one byte, which leaves each member room to grow when the size is made exact
    // at the end.
    packet.members.push_back({board, "B"});
  }
  packet.boards = static_cast<int64_t>(kMaxMembers);
  // Set before the first measurement, so its four digits are already counted, and high enough that
  // no rank of the rows added below goes beyond it.
  packet.playerCount = 9999;
  // Rows until fewer than 1,000 bytes are left (the member names can take 2,900 more).
  for (size_t length = Text(packet).size(); length + 1000 < size;) {
    const auto rank = static_cast<int64_t>(packet.players.size()) + 1;
    // Fifty ranks go to a board, so ranks 1 to 50 belong to board 1 and rank 51 to board 2, and no
    // member exceeds its 50 rows. The net falls by one a row, from 4999 at rank 1.
    PlayerRow row{static_cast<int>(1 + (rank - 1) / 50), 5000 - rank,
                  std::string(kMaxPlayerName, 'N'), rank};
    // Adds the length of the line Text will write, which spares building the whole text for each
    // row. The two must stay in step; the raw name will do here because the letter N is encoded as
    // itself.
    length += ("player " + std::to_string(row.rank) + " " + std::to_string(row.board) + " " +
               std::to_string(row.net) + " " + row.name + "\n")
                  .size();
    packet.players.push_back(std::move(row));
  }
  // At most 1,000 bytes are left, and more than 900, as a row is about 40 bytes long. `size` must
  // be well above the length of the bare member list, or this unsigned subtraction would wrap.
  size_t rest = size - Text(packet).size();
  for (MemberRow& member : packet.members) {
    // A name of one byte can take 29 more, so 1,000 bytes fill 34 names and part of another. Once
    // `rest` is 0, the remaining names stay as they are.
    const size_t more = std::min(rest, kMaxBoardName - member.name.size());
    member.name += std::string(more, 'M');
    rest -= more;
  }
  EXPECT_EQ(Text(packet).size(), size);
  return packet;
}

struct Bound {
  const char* what;
  Packet packet;
  bool accepted;
};

template <typename Change>
Bound Case(const char* what, Packet packet, bool accepted, Change change) {
  // `packet` is a copy, so a change made for one case doesn't reach the shared snapshot and league
  // packets that the others start from.
  change(packet);
  return {what, std::move(packet), accepted};
}

TEST(PacketBounds, EachBoundOfTheFormatJustInsideAndJustOutside) {
  const Packet snapshot = FixtureSnapshot();
  const Packet league = FixtureLeague();
  std::vector<Bound> cases = {
      Case("league 1", snapshot, true, [](Packet& p) { p.league = 1; }),
      Case("league 65535", snapshot, true, [](Packet& p) { p.league = 65535; }),
      Case("league 65536", snapshot, false, [](Packet& p) { p.league = 65536; }),
      Case("board 65535", snapshot, true, [](Packet& p) { p.board = 65535; }),
      Case("board 65536", snapshot, false, [](Packet& p) { p.board = 65536; }),
      Case("a name of 30 bytes", snapshot, true, [](Packet& p) { p.name = std::string(30, 'N'); }),
      Case("a name of 31 bytes", snapshot, false, [](Packet& p) { p.name = std::string(31, 'N'); }),
      Case("a player of 20 bytes", snapshot, true,
           [](Packet& p) { p.players[1].name = std::string(20, 'P'); }),
      Case("a player of 21 bytes", snapshot, false,
           [](Packet& p) { p.players[1].name = std::string(21, 'P'); }),
      Case("a member of 30 bytes", league, true,
           [](Packet& p) { p.members[0].name = std::string(30, 'M'); }),
      Case("a member of 31 bytes", league, false,
           [](Packet& p) { p.members[0].name = std::string(31, 'M'); }),
      Case("net 999999", snapshot, true, [](Packet& p) { p.players[0].net = 999999; }),
      Case("net 1000000", snapshot, false, [](Packet& p) { p.players[0].net = 1000000; }),
      Case("net 1", snapshot, true, [](Packet& p) { p.players[1].net = 1; }),
      Case("sequence of 18 digits", snapshot, true,
           [](Packet& p) { p.sequence = 999999999999999999; }),
      Case("sequence of 19 digits", snapshot, false,
           [](Packet& p) { p.sequence = 1000000000000000000; }),
      Case("month 1000-01", snapshot, true, [](Packet& p) { p.month = "1000-01"; }),
      Case("month 0999-12", snapshot, false, [](Packet& p) { p.month = "0999-12"; }),
      Case("month 2026-00", snapshot, false, [](Packet& p) { p.month = "2026-00"; }),
      Case("time 23:59:59", snapshot, true, [](Packet& p) { p.time = "2026-03-31T23:59:59Z"; }),
      Case("time 24:00:00", snapshot, false, [](Packet& p) { p.time = "2026-03-31T24:00:00Z"; }),
      Case("day 32", snapshot, false, [](Packet& p) { p.time = "2026-03-32T00:00:00Z"; }),
      Case("50 rows in a snapshot", snapshot, true,
           [](Packet& p) { p.players = Rows(0, kMaxSnapshotPlayers); }),
      Case("51 rows in a snapshot", snapshot, false,
           [](Packet& p) { p.players = Rows(0, kMaxSnapshotPlayers + 1); }),
      Case("50 rows of one member", league, true,
           [](Packet& p) {
             p.players = Rows(11, kMaxPlayersPerMember);
             // Board 12's row takes rank 51 and a net below the 951 of the row before it, so the
             // order holds. It makes 51 rows in the packet, which shows that the bound of 50
             // counts by member.
             p.players.push_back({12, 1, "LAST", kMaxPlayersPerMember + 1});
             p.playerCount = 9999;
           }),
      Case("51 rows of one member", league, false,
           [](Packet& p) {
             p.players = Rows(11, kMaxPlayersPerMember + 1);
             // With the fixture's total of 3, rank 4 would already be refused. The higher total
             // leaves the number of rows of one member as the rule that is broken.
             p.playerCount = 9999;
           }),
      Case("no rows of a member", league, true, [](Packet& p) { p.players.clear(); }),
      Case("no rows at all, players 0", league, true,
           [](Packet& p) {
             p.players.clear();
             p.playerCount = 0;
           }),
      Case("players 3276750", league, true, [](Packet& p) { p.playerCount = 3276750; }),
      Case("players 3276751", league, false, [](Packet& p) { p.playerCount = 3276751; }),
      Case("boards 65535", league, true, [](Packet& p) { p.boards = 65535; }),
      Case("boards 65536", league, false, [](Packet& p) { p.boards = 65536; }),
      Case("the last rank", league, true, [](Packet& p) { p.players[2].rank = 3; }),
      Case("a rank beyond the players", league, false, [](Packet& p) { p.players[2].rank = 4; }),
      Case("a version 1 packet of 100 members", league, true,
           [](Packet& p) {
             p.version = 1;
             p.members.clear();
             for (int b = 1; b <= static_cast<int>(kMaxMembers); ++b) {
               p.members.push_back({b, "B" + std::to_string(b)});
             }
             // Board 1 is among the listed members, as a row's board must be. The other 99 have no
             // row, which is allowed.
             p.players = {{1, 5, "ANN", 1}};
           }),
      {"version 2 of 64 KiB", RankedOfSize(kMaxLeaguePacketBytes), true},
      {"version 2 of 64 KiB and a byte", RankedOfSize(kMaxLeaguePacketBytes + 1), false},
  };
  for (const size_t members : {kMaxMembers, kMaxMembers + 1}) {
    Packet many = league;
    many.members.clear();
    for (size_t i = 1; i <= members; ++i) {
      many.members.push_back({static_cast<int>(i), "B" + std::to_string(i)});
    }
    many.players = {{1, 5, "ANN", 1}};
    // A packet may not list more members than its `boards` total. Without this line both cases
    // would be refused for that, and the bound on the number of members would go untested.
    many.boards = static_cast<int64_t>(members);
    cases.push_back({members == kMaxMembers ? "the most members" : "one member more",
                     std::move(many), members == kMaxMembers});
  }
  // The reason for a refusal isn't compared here, so a case that should be refused must keep
  // within the other bounds, or it would pass for the wrong cause.
  for (const Bound& c : cases) {
    const std::string text = Text(c.packet);
    try {
      ParsePacket(text);
      EXPECT_TRUE(c.accepted) << c.what << ": accepted";
    } catch (const PacketError& error) {
      EXPECT_FALSE(c.accepted) << c.what << ": " << error.what();
    }
  }
}

}  // namespace bounds

}  // namespace
}  // namespace league

// League packets and the league's configuration file, both from outside: a packet comes
// over the mailer from anyone, the configuration from the sysop.
//
// Input: one byte (which byte of a signed packet to change), then two sections: a
// packet, and a configuration file.
// Properties: the parser refuses with PacketError or gives a packet whose every field is
// within the bounds the format states (each checked here on its own: at most 50 rows of
// each member, not of the members together; a version 2 packet's ranks rising within its
// totals, its size at most 64 KiB) and whose names hold no control byte; a packet it
// accepts is the one form of its fields (writing them again gives the same bytes); signed
// again with a key, it verifies, and with any one byte changed it no longer does (or no
// longer parses); the league table's three files made from it hold no control byte but
// their own colour and clear sequences and line ends, and the JSON no raw control byte at
// all; a snapshot's league packet, as the hub would send it, parses and keeps every row.
// The configuration parser refuses with ConfigError or gives a configuration of its role.
#include <array>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "league/config.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league/table.h"

namespace {

const league::KeyPair& FuzzKeys() {
  static const league::KeyPair keys = league::KeyPairFromSeed(std::array<uint8_t, 32>{7});
  return keys;
}

void CheckName(const std::string& name, size_t most, const char* what) {
  fuzz::Check(!name.empty() && name.size() <= most, std::string(what) + ": a name out of bounds");
  for (const char c : name) {
    fuzz::Check(!fuzz::IsControl(static_cast<unsigned char>(c)),
                std::string(what) + ": a control byte in a name");
  }
}

// Every bound the format states, each checked on its own terms: the rows of each member
// counted one by one (not the parser's own rule), numbers by their digits.
void CheckFields(const league::Packet& packet) {
  fuzz::Check(packet.league >= 1 && packet.league <= 65535, "league out of bounds");
  fuzz::Check(packet.board >= 1 && packet.board <= 65535, "board out of bounds");
  fuzz::Check(league::IsMonthText(packet.month) && league::IsUtcTimeText(packet.time),
              "month or time not well-formed");
  fuzz::Check(packet.sequence >= 1 && std::to_string(packet.sequence).size() <= 18,
              "sequence not of 1 to 18 digits");
  CheckName(packet.name, 30, "sender");
  const bool isLeague = packet.kind == league::PacketKind::League;
  fuzz::Check(isLeague ? !packet.members.empty() : packet.members.empty(),
              "member lines where none belong, or none where they do");
  fuzz::Check(packet.members.size() <= league::kMaxMembers, "too many members");
  std::map<int, size_t> rows;  // member -> its rows
  for (size_t i = 0; i < packet.members.size(); ++i) {
    CheckName(packet.members[i].name, 30, "member");
    fuzz::Check(i == 0 || packet.members[i - 1].board < packet.members[i].board,
                "members not in ascending order");
    rows[packet.members[i].board] = 0;
  }
  fuzz::Check(isLeague || packet.players.size() <= 50, "more than 50 rows in a snapshot");
  fuzz::Check(packet.version == 1 || (isLeague && packet.boards >= 1 && packet.boards <= 65535 &&
                                      packet.playerCount >= 0 && packet.playerCount <= 3276750),
              "version 2 of a snapshot, or its totals out of bounds");
  fuzz::Check(!isLeague || static_cast<int64_t>(packet.members.size()) <= packet.boards,
              "more member lines than the league has boards");
  for (size_t i = 0; i < packet.players.size(); ++i) {
    const league::PlayerRow& player = packet.players[i];
    CheckName(player.name, 20, "player");
    fuzz::Check(player.net >= 1 && player.net <= 999999, "a net score out of bounds");
    fuzz::Check(i == 0 || packet.players[i - 1].net >= player.net, "rows not in ranking order");
    if (!isLeague) {
      fuzz::Check(player.board == 0, "a snapshot's row of a board");
      continue;
    }
    // Version 1 holds the whole table: a row's rank is its place.
    fuzz::Check(packet.version == 2 ? player.rank >= 1 && player.rank <= packet.playerCount &&
                                          (i == 0 || packet.players[i - 1].rank < player.rank)
                                    : player.rank == static_cast<int64_t>(i) + 1,
                "a rank out of its order or bounds");
    const auto member = rows.find(player.board);
    fuzz::Check(member != rows.end(), "a player of no member");
    fuzz::Check(++member->second <= 50, "more than 50 rows of one member");
  }
}

void CheckTableFiles(const league::Packet& table) {
  fuzz::CheckBulletinIsClean(league::TableAnsi(table));
  fuzz::CheckBulletinIsClean(league::TableText(table));
  for (const char c : league::TableJson(table)) {
    const auto byte = static_cast<unsigned char>(c);
    fuzz::Check(byte >= 0x20 || byte == '\n', "a raw control byte in the JSON");
  }
}

void CheckPacket(std::string_view bytes, uint8_t changeAt) {
  league::ParsedPacket parsed;
  try {
    parsed = league::ParsePacket(bytes);
  } catch (const league::PacketError&) {
    return;
  }
  const league::Packet& packet = parsed.packet;
  CheckFields(packet);
  fuzz::Check(packet.version == 1 || bytes.size() <= 64 * 1024, "version 2 over 64 KiB");
  const std::string body = league::PacketBody(packet);
  fuzz::Check(bytes.substr(0, parsed.signedSize) == body, "an accepted packet is not its one form");
  fuzz::Check(
      bytes.substr(parsed.signedSize) ==
          "signature " + league::Hex(parsed.signature.data(), parsed.signature.size()) + "\n",
      "the signature line is not its one form");

  const std::string signedAgain = league::SignedPacket(packet, FuzzKeys().secretKey);
  const league::ParsedPacket again = league::ParsePacket(signedAgain);
  fuzz::Check(league::VerifyPacket(signedAgain, again, FuzzKeys().publicKey),
              "a packet signed does not verify");
  std::string changed = signedAgain;
  const size_t at = changeAt % changed.size();
  changed[at] = static_cast<char>(changed[at] ^ 0x04);
  try {
    const league::ParsedPacket tampered = league::ParsePacket(changed);
    fuzz::Check(!league::VerifyPacket(changed, tampered, FuzzKeys().publicKey),
                "a changed packet still verifies");
  } catch (const league::PacketError&) {
  }

  if (packet.kind == league::PacketKind::League) {
    CheckTableFiles(packet);
  } else {
    league::Packet table =
        league::MergeLeagueTable({{packet.board, packet.name}}, {packet}, packet.month);
    table.league = packet.league;
    table.board = 1;
    table.name = packet.name;
    table.sequence = packet.sequence;
    table.time = packet.time;
    fuzz::Check(table.players.size() == packet.players.size(), "the merge lost a player");
    CheckTableFiles(table);
    // What the hub sends the member always parses (PacketBody raises otherwise).
    const league::Packet sent = league::MemberPackets(table).For(packet.board);
    league::PacketBody(sent);
    fuzz::Check(sent.players.size() == table.players.size(), "the member's packet lost a row");
  }
}

void CheckConfig(std::string_view text) {
  league::Config config;
  try {
    config = league::ParseConfig(text, "/etc/tavi-league/league.cfg");
  } catch (const league::ConfigError& error) {
    fuzz::Check(std::string(error.what()).rfind("/etc/tavi-league/league.cfg:", 0) == 0,
                "a configuration error that does not name the file");
    return;
  }
  fuzz::Check(config.league >= 1 && config.board >= 1 && !config.name.empty() &&
                  !config.data.empty() && !config.key.empty() && !config.outbound.empty() &&
                  !config.inbound.empty(),
              "a configuration without a setting it needs");
  if (config.role == league::Role::Board) {
    fuzz::Check(!config.hubkey.empty() && config.members.empty(), "a board's settings are a hub's");
  } else {
    fuzz::Check(config.hubkey.empty() && !config.members.empty() &&
                    config.outbound.find(league::kBoardPattern) != std::string::npos,
                "a hub's settings are a board's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("league", [&] {
    fuzz::InputReader input(data, size);
    const uint8_t changeAt = input.Byte();
    const std::string_view packet = input.Section();
    const std::string_view config = input.Rest();
    CheckPacket(packet, changeAt);
    CheckConfig(config);
  });
  return 0;
}

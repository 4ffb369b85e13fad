// What the league's tests share: key pairs made from fixed seeds (Ed25519 signs
// deterministically, so a packet signed with them has the same bytes every time), the
// fixture packets, and reading the files of tests/league/fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "league/keys.h"
#include "league/packet.h"

namespace league::testing {

inline KeyPair FixtureKeys(uint8_t first) {
  std::array<uint8_t, 32> seed{};
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(first + i);
  return KeyPairFromSeed(seed);
}
inline KeyPair BoardKeys() {
  return FixtureKeys(1);
}
inline KeyPair HubKeys() {
  return FixtureKeys(101);
}
inline KeyPair StrangerKeys() {
  return FixtureKeys(201);
}

// Board 11 of league 7 with two players, one of them with a code page 437 letter, a quote
// and blanks in the name.
inline Packet FixtureSnapshot() {
  Packet packet;
  packet.kind = PacketKind::Snapshot;
  packet.league = 7;
  packet.board = 11;
  packet.name = "Moonlight BBS";
  packet.month = "2026-03";
  packet.sequence = 1773523805;
  packet.time = "2026-03-14T21:30:05Z";
  packet.players = {{0, 1000, "ZO\x89 \"Q\" NG"}, {0, 855, "ANN LEE"}};
  return packet;
}

// The hub (board 1) to its two members, as a hub of this version sends it (version 2: each
// row with its rank, the league's totals), and as an older one did (version 1: the whole
// table, ranks by place), filled in as the parser fills them.
inline Packet FixtureLeague(int version = 2) {
  Packet packet;
  packet.version = version;
  packet.kind = PacketKind::League;
  packet.league = 7;
  packet.board = 1;
  packet.name = "League Hub";
  packet.month = "2026-03";
  packet.sequence = 1773524000;
  packet.time = "2026-03-14T21:33:20Z";
  packet.members = {{11, "Moonlight BBS"}, {12, "100% Fun"}};
  packet.players = {
      {12, 1610, "BOB RAY", 1}, {11, 1000, "ZO\x89 \"Q\" NG", 2}, {11, 855, "ANN LEE", 3}};
  packet.boards = 2;
  packet.playerCount = 3;
  return packet;
}

inline std::string FixtureFile(const std::string& name) {
  std::ifstream file(std::string(TAVI_SOURCE_DIR) + "/tests/league/fixtures/" + name,
                     std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace league::testing

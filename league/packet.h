// League packets: what a board sends the hub (a snapshot of its month) and what the hub
// sends each board (its league table). A packet is a short text of LF-ended lines,
// every byte printable ASCII, parsed strictly (one form for each packet: nothing
// optional, no blanks but the single one between fields), then signed:
//
//   TAVI-LEAGUE 1                      the format and its version: 1 for a snapshot, 2
//                                      for a league packet (a board reads a hub's
//                                      league packets of version 1 too)
//   kind snapshot                      snapshot (board to hub) or league (hub to board)
//   league 7                           the league's number, 1-65535
//   board 11                           the sender's number, 1-65535
//   name Moonlight%20BBS               the sender's name, 1-30 bytes, encoded (below)
//   month 2026-03                      the standings' month, YYYY-MM
//   sequence 1773523805                the sender's sequence number, 1 to 18 digits;
//                                      each packet of a sender has a higher one
//   time 2026-03-14T21:30:05Z          when it was written, UTC
//   boards 1000                        version 2 only: the league's members, 1-65535
//   players 50000                      version 2 only: the players of the league's
//                                      table, 0-3276750 (50 a board)
//   member 11 Moonlight%20BBS          league packets only: member boards and their
//                                      names, in ascending number, 1 to 100 lines;
//                                      version 1: every member; version 2: the board
//                                      the packet is for and every board its rows name
//   player 1450 JOHN%20SMITH           snapshot: net score, player name (1-20 bytes);
//   player 11 1450 JOHN%20SMITH        league, version 1: board, net score, name;
//   player 3 11 1450 JOHN%20SMITH      league, version 2: the rank in the league's table
//                                      (1 to players, rising), board, net score, name.
//                                      The board is a listed member's. Net scores
//                                      1-999999, in ranking order (no row above a higher
//                                      one). Snapshot: at most 50 rows (the player file
//                                      holds at most 50 players a month); league: at
//                                      most 50 a member. Version 1 holds the whole table
//                                      (a row's rank is its place); version 2 a part of
//                                      it, which is why each row says its rank.
//   end                                the end of what is signed
//   signature <128 hex digits>         Ed25519 over every byte before this line
//
// Names are code page 437 bytes: a byte 0x21-0x7E other than '%' stands for itself, a
// blank, '%' and the bytes 0x80-0xFF are written %XX (upper-case hex); nothing else is
// accepted (no control byte, encoded or not; no %XX of a byte that stands for itself).
// Numbers are decimal without leading zeros ("players 0" is 0). A packet is at most 512
// KiB (the largest well-formed one of version 1, 100 members and 5000 rows of the
// longest names, is about 420 KB); one of version 2 at most 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/wall_time.h"
#include "league/keys.h"

namespace league {

inline constexpr std::string_view kFormatLine = "TAVI-LEAGUE 1";
inline constexpr std::string_view kLeagueFormatLine = "TAVI-LEAGUE 2";
inline constexpr size_t kMaxPacketBytes = 512 * 1024;
inline constexpr size_t kMaxLeaguePacketBytes = 64 * 1024;  // version 2
inline constexpr size_t kMaxSnapshotPlayers = 50;
inline constexpr size_t kMaxMembers = 100;  // member lines of a league packet
inline constexpr size_t kMaxPlayersPerMember = 50;
inline constexpr size_t kMaxPlayerName = 20;
inline constexpr size_t kMaxBoardName = 30;
inline constexpr int kMaxNumber = 65535;  // league and board numbers
inline constexpr int64_t kMaxNet = 999999;

enum class PacketKind { Snapshot, League };

struct PlayerRow {
  int board = 0;  // league packets: the player's board; a snapshot's rows leave it 0
  int64_t net = 0;
  std::string name;  // code page 437 bytes, no control byte
  int64_t rank = 0;  // league packets: the place in the league's table, from 1
};

struct MemberRow {
  int board = 0;
  std::string name;
};

struct Packet {
  int version = 1;  // 2 for a league packet the hub sends
  PacketKind kind = PacketKind::Snapshot;
  int league = 0;
  int board = 0;
  std::string name;
  std::string month;  // YYYY-MM
  int64_t sequence = 0;
  std::string time;                // YYYY-MM-DDTHH:MM:SSZ
  std::vector<MemberRow> members;  // league packets
  std::vector<PlayerRow> players;
  // League packets: how many members the league has and how many players its table (of
  // version 1, the members and rows listed: it holds them all).
  int64_t boards = 0;
  int64_t playerCount = 0;
};

inline constexpr int64_t kMaxLeaguePlayers = 50 * int64_t{kMaxNumber};

// A packet that is not well-formed; what() is the reason the log line gives.
class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A packet as parsed: its fields, the bytes the signature covers and the signature.
struct ParsedPacket {
  Packet packet;
  size_t signedSize = 0;  // the first signedSize bytes of the text are signed
  Signature signature{};
};

// Decimal digits without a leading zero, at most `maxDigits` of them (at most 18): the
// form of every number of a packet, the configuration and the state file; nullopt for
// any other text.
std::optional<int64_t> DecimalNumber(std::string_view text, size_t maxDigits);

// The encoded form of a name, and back (nullopt for a token that is not the one form).
std::string EncodeName(std::string_view name);
std::optional<std::string> DecodeName(std::string_view token);

// The text the signature covers, through the "end" line. Raises PacketError when the
// packet could not be parsed back (a name too long, too many rows, rows out of order):
// what is sent always parses.
std::string PacketBody(const Packet& packet);
// The body followed by its signature line.
std::string SignedPacket(const Packet& packet, const SecretKey& key);
// Parses every line, checks every bound; the signature is only split off, not checked.
ParsedPacket ParsePacket(std::string_view bytes);
// True when the signature is `key`'s over the signed bytes of `bytes`, the text parsed.
bool VerifyPacket(std::string_view bytes, const ParsedPacket& parsed, const PublicKey& key);

// "YYYY-MM" of a year and month; true for a well-formed one (years 1000-9999).
std::string MonthText(int year, int month);
bool IsMonthText(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ" of seconds since 1970 (UTC): the core's one; true for a
// well-formed, real time.
using door::UtcTimeText;
bool IsUtcTimeText(std::string_view text);

}  // namespace league

// League packets: what a board sends the hub (a snapshot of its month) and what the hub
// sends every board (the league table). A packet is a short text of LF-ended lines,
// every byte printable ASCII, parsed strictly (one form for each packet: nothing
// optional, no blanks but the single one between fields), then signed:
//
//   TAVI-LEAGUE 1                      the format and its version
//   kind snapshot                      snapshot (board to hub) or league (hub to board)
//   league 7                           the league's number, 1-65535
//   board 11                           the sender's number, 1-65535
//   name Moonlight%20BBS               the sender's name, 1-30 bytes, encoded (below)
//   month 2026-03                      the standings' month, YYYY-MM
//   sequence 1773523805                the sender's sequence number, 1 to 18 digits;
//                                      each packet of a sender has a higher one
//   time 2026-03-14T21:30:05Z          when it was written, UTC
//   member 11 Moonlight%20BBS          league packets only: each member board and its
//                                      name, in ascending number, at most 100
//   player 1450 JOHN%20SMITH           snapshot: net score, player name (1-20 bytes);
//   player 11 1450 JOHN%20SMITH        league: board, net score, name; a listed member's
//                                      board. Net scores 1-999999, in ranking order (no
//                                      row above a higher one). Snapshot: at most 50 rows
//                                      (the player file holds at most 50 players a
//                                      month); league: at most 50 a member.
//   end                                the end of what is signed
//   signature <128 hex digits>         Ed25519 over every byte before this line
//
// Names are code page 437 bytes: a byte 0x21-0x7E other than '%' stands for itself, a
// blank, '%' and the bytes 0x80-0xFF are written %XX (upper-case hex); nothing else is
// accepted (no control byte, encoded or not; no %XX of a byte that stands for itself).
// Numbers are decimal without leading zeros. A packet is at most 512 KiB: the largest
// well-formed one (100 members, 5000 rows of the longest names) is about 420 KB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "league/keys.h"

namespace league {

inline constexpr std::string_view kFormatLine = "TAVI-LEAGUE 1";
inline constexpr size_t kMaxPacketBytes = 512 * 1024;
inline constexpr size_t kMaxSnapshotPlayers = 50;
inline constexpr size_t kMaxMembers = 100;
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
};

struct MemberRow {
  int board = 0;
  std::string name;
};

struct Packet {
  PacketKind kind = PacketKind::Snapshot;
  int league = 0;
  int board = 0;
  std::string name;
  std::string month;  // YYYY-MM
  int64_t sequence = 0;
  std::string time;                // YYYY-MM-DDTHH:MM:SSZ
  std::vector<MemberRow> members;  // league packets
  std::vector<PlayerRow> players;
};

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
// "YYYY-MM-DDTHH:MM:SSZ" of seconds since 1970 (UTC); true for a well-formed, real time.
std::string UtcTimeText(int64_t unixSeconds);
bool IsUtcTimeText(std::string_view text);

}  // namespace league

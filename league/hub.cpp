#include "league/hub.h"

#include <map>
#include <set>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/files/file_ops.h"
#include "league/files.h"
#include "league/intake.h"
#include "league/run.h"
#include "league/table.h"

namespace league {
namespace {

std::string SnapshotFilePrefix(int board) {
  return "snapshot-" + std::to_string(board) + "-";
}
std::string SnapshotFileName(int board, const std::string& month) {
  return SnapshotFilePrefix(board) + month + ".tlp";
}

// Months counted from year 0, so that two can be compared.
int MonthNumber(const std::string& month) {
  return std::stoi(month.substr(0, 4)) * 12 + std::stoi(month.substr(5, 2)) - 1;
}

// The public key of each member. A key serves one member only, and none is the hub's
// own: else one board could sign as another, or as the hub.
std::map<int, PublicKey> MemberKeys(const Config& config, const PublicKey& hubKey) {
  std::map<int, PublicKey> keys;
  std::map<PublicKey, const Member*> owners;
  for (const Member& member : config.members) {
    const PublicKey key = PublicKeyAt(config, member.keyPath, member.line);
    const std::string whose = "member " + std::to_string(member.board) + "'s public key";
    if (key == hubKey) throw LeagueError(AtLine(config, member.line, whose + " is the hub's own"));
    const auto [owner, added] = owners.emplace(key, &member);
    if (!added) {
      throw LeagueError(AtLine(config, member.line,
                               whose + " is member " + std::to_string(owner->second->board) +
                                   "'s too (line " + std::to_string(owner->second->line) + ")"));
    }
    keys[member.board] = key;
  }
  return keys;
}

// Reads every member's inbound folder (one folder read once, however many share it).
void ReadMemberFolders(const Config& config, Intake& intake) {
  std::set<std::string> folders;
  for (const Member& member : config.members) {
    folders.insert(ForBoard(config.inbound, member.board));
  }
  for (const std::string& folder : folders) intake.ReadFolder(folder, PacketKind::Snapshot);
}

// A snapshot the hub kept. Its signature was checked once, when it was taken; the file is
// the hub's own, written under its lock in its data folder, and trusted as its state file
// is. It is parsed again (nothing when it does not parse, or is not the board's).
std::optional<Packet> KeptSnapshot(const Config& config, int board, const std::string& month) {
  std::string why;
  const std::optional<std::string> bytes =
      ReadBounded(DataPath(config, SnapshotFileName(board, month)), kMaxPacketBytes, why);
  if (!bytes) return std::nullopt;
  try {
    ParsedPacket parsed = ParsePacket(*bytes);
    if (parsed.packet.board != board || parsed.packet.kind != PacketKind::Snapshot) {
      return std::nullopt;
    }
    return std::move(parsed.packet);
  } catch (const PacketError&) {
    return std::nullopt;
  }
}

// Why the hub does not take a snapshot that verifies; empty when it takes it.
std::string Refusal(const Packet& packet, const Now& now, const State& state) {
  if (std::abs(MonthNumber(packet.month) - MonthNumber(now.localMonth)) > 1) {
    return "month " + packet.month + " is more than a month from the league's month " +
           now.localMonth;
  }
  const auto taken = state.boards.find(packet.board);
  const int64_t last = taken == state.boards.end() ? 0 : taken->second.last;
  if (packet.sequence <= last) return NotNewer(packet.sequence, last);
  return {};
}

// Takes the snapshots that come from a member, verify with its key, are of a month next
// to the league's and are newer than the last one taken from it; moves the others
// aside. True when the table must go out.
bool TakeSnapshots(const Config& config, const Now& now, const std::map<int, PublicKey>& keys,
                   State& state, Intake& intake) {
  bool changed = false;
  for (Incoming& incoming : intake.Packets()) {
    const Packet& packet = incoming.parsed.packet;
    const std::string board = std::to_string(packet.board);
    const auto known = keys.find(packet.board);
    if (known == keys.end()) {
      intake.Reject(incoming, "unknown board " + board + " (no member line)");
      continue;
    }
    if (!VerifyPacket(incoming.bytes, incoming.parsed, known->second)) {
      intake.Reject(incoming, "bad signature (not board " + board + "'s key)");
      continue;
    }
    if (const std::string refusal = Refusal(packet, now, state); !refusal.empty()) {
      intake.Reject(incoming, refusal);
      continue;
    }
    std::string note = "board " + board + ", " + packet.month +
                       (packet.month == now.localMonth
                            ? ""
                            : " (kept apart: not the league's month " + now.localMonth + ")") +
                       ", sequence " + std::to_string(packet.sequence) + ", " +
                       Count(packet.players.size(), "player", "players");
    // A snapshot kept of its month that is newer: this one was taken by a run that stopped
    // before it removed it, and is no replay (the state counts what a run took only once it
    // has removed it). Taken again, it changes nothing but sends the table.
    const std::optional<Packet> kept = KeptSnapshot(config, packet.board, packet.month);
    if (kept && kept->sequence > packet.sequence &&
        kept->sequence <= now.utcSeconds + kMostSecondsAhead) {
      note += "; the snapshot kept of its month is newer (sequence " +
              std::to_string(kept->sequence) + ")";
      state.boards[packet.board] = {packet.sequence, kept->name};
    } else {
      door::ReplaceFile(DataPath(config, SnapshotFileName(packet.board, packet.month)),
                        incoming.bytes);
      state.boards[packet.board] = {packet.sequence, packet.name};
    }
    changed = true;
    intake.Taken(incoming, note);
  }
  return changed;
}

// The league table of the hub's month from the kept snapshots of that month; each
// member's name the one of its newest snapshot taken.
Packet LeagueTable(const Config& config, const Now& now, const State& state) {
  std::vector<MemberRow> members;
  std::vector<Packet> snapshots;
  for (const Member& member : config.members) {
    std::optional<Packet> snapshot = KeptSnapshot(config, member.board, now.localMonth);
    const auto taken = state.boards.find(member.board);
    std::string name = taken != state.boards.end() ? taken->second.name : "";
    if (name.empty()) name = snapshot ? snapshot->name : "Board " + std::to_string(member.board);
    members.push_back({member.board, name});
    if (snapshot) snapshots.push_back(std::move(*snapshot));
  }
  Packet table = MergeLeagueTable(members, snapshots, now.localMonth);
  table.league = config.league;
  table.board = config.board;
  table.name = config.name;
  table.time = UtcTimeText(now.utcSeconds);
  return table;
}

// Writes each member's league packet (its part of the table) into its outbound, where it
// replaces the older ones still waiting. A member whose packet cannot be written is said
// in the log and the others still get theirs; returns how many could not be.
int SendToMembers(const Config& config, const Now& now, const Messages& messages,
                  const Packet& table, const SecretKey& key) {
  const MemberPackets packets(table);
  const std::string name = PacketFileName(config.league, config.board, table.sequence);
  int failed = 0;
  for (const Member& member : config.members) {
    const std::string outbound = ForBoard(config.outbound, member.board);
    try {
      WriteDotNamed(outbound, name, SignedPacket(packets.For(member.board), key));
      RemoveOlderPackets(outbound, config.league, config.board, table.sequence);
    } catch (const std::exception& error) {
      messages.log(LogLine(now, "the league packet for board " + std::to_string(member.board) +
                                    " cannot be written: " + error.what()));
      ++failed;
    }
  }
  return failed;
}

}  // namespace

ReceiveCounts ReceiveOnHub(const Config& config, const Now& now, const Messages& messages) {
  const SecretKey key = SecretKeyOf(config);
  const std::map<int, PublicKey> keys = MemberKeys(config, key.PublicHalf());
  State state = LoadState(config, now, messages);
  RemoveLeftTemporaries(config.data);
  for (const Member& member : config.members) {
    try {
      RemoveLeftDotNames(ForBoard(config.outbound, member.board), config.league, config.board);
    } catch (const LeagueError&) {
      // An outbound folder that cannot be read: writing the member's packet says why.
    }
  }
  Intake intake(config, now, messages);
  ReadMemberFolders(config, intake);
  const State before = state;
  if (!TakeSnapshots(config, now, keys, state, intake)) return intake.counts;

  Packet table = LeagueTable(config, now, state);
  table.sequence = NextSequence(state, now.utcSeconds);
  const std::string statePath = DataPath(config, kStateName);
  State used = before;
  used.sent = table.sequence;
  WriteState(statePath, used);
  WriteTableFiles(config.data, table);
  if (const int failed = SendToMembers(config, now, messages, table, key); failed != 0) {
    throw LeagueError(
        Count(static_cast<size_t>(failed), "member's league packet", "members' league packets") +
        " could not be written (see " + kLogName +
        "); the packets taken stay in the inbound folders, and the next run sends "
        "the table again");
  }
  intake.RemoveTaken();
  state.sent = table.sequence;
  WriteState(statePath, state);
  messages.report("league table " + table.month + " (sequence " + std::to_string(table.sequence) +
                  ", " + Count(table.players.size(), "player", "players") + ") written to " +
                  config.data + " and sent to " +
                  Count(config.members.size(), "member", "members"));
  return intake.counts;
}

}  // namespace league

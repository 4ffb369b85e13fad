#include "league/commands.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/files/file_ops.h"
#include "league/files.h"
#include "league/packet.h"
#include "league/table.h"
#include "standings/player_file.h"

namespace league {
namespace {

constexpr int kLeagueLockWaitMs = 120'000;  // a run of the other command finishes first
constexpr int kGameLockWaitMs = 10'000;     // a door holds it only while it writes

std::string DataPath(const Config& config, const std::string& name) {
  return JoinPath(config.data, name);
}

// A key of the configuration; a failure names the line that gave it.
SecretKey SecretKeyOf(const Config& config) {
  try {
    return LoadSecretKey(config.key);
  } catch (const LeagueError& error) {
    throw LeagueError(AtLine(config, config.keyLine, error.what()));
  }
}
PublicKey KeyAt(const Config& config, const std::string& path, int line) {
  try {
    return LoadPublicKey(path);
  } catch (const LeagueError& error) {
    throw LeagueError(AtLine(config, line, error.what()));
  }
}

// The exclusive lock of the league's own files.
door::FileLock LeagueLock(const Config& config) {
  MakeFolder(config.data);
  return door::FileLock(DataPath(config, kLockName), door::LockMode::Exclusive, kLeagueLockWaitMs);
}

// The player file's bytes, copied under the game's shared lock; empty when there is none.
// Without a player file no lock is taken either, so that the league never makes the
// game's lock file before the game does (with its own user and umask).
std::string CopyPlayerFile(const Config& config) {
  const std::string path = DataPath(config, standings::kPlayerFileName);
  if (!door::FileExists(path)) return {};
  door::FileLock lock(door::LockPathFor(path), door::LockMode::Shared, kGameLockWaitMs);
  if (!door::FileExists(path)) return {};
  return door::ReadWholeFile(path);
}

int64_t NextSequence(const State& state, const Now& now) {
  const auto sent = state.find("sent");
  const int64_t last = sent == state.end() ? 0 : sent->second;
  return std::max(last + 1, now.utcSeconds);
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One packet file of an inbound folder, read and parsed.
struct Incoming {
  std::string folder;
  std::string name;
  std::string bytes;
  ParsedPacket parsed;
};

class Intake {
 public:
  Intake(const Config& config, const Now& now, const Messages& messages)
      : config_(config), now_(now), messages_(messages) {}

  // Reads and parses every packet file of `folder`; the ones that fail go aside now.
  void ReadFolder(const std::string& folder, PacketKind expected) {
    for (const std::string& name : PacketFilesIn(folder)) {
      Incoming incoming{folder, name, {}, {}};
      std::string why;
      bool missing = false;
      std::optional<std::string> bytes =
          ReadBounded(JoinPath(folder, name), kMaxPacketBytes, why, &missing);
      if (!bytes) {
        if (missing) continue;  // gone since the folder was read
        Reject(folder, name, why);
        continue;
      }
      incoming.bytes = std::move(*bytes);
      try {
        incoming.parsed = ParsePacket(incoming.bytes);
      } catch (const PacketError& error) {
        Reject(folder, name, std::string("malformed: ") + error.what());
        continue;
      }
      const Packet& packet = incoming.parsed.packet;
      if (packet.kind != expected) {
        Reject(folder, name,
               expected == PacketKind::Snapshot ? "a league packet, not a board's snapshot"
                                                : "a board's snapshot, not a league packet");
        continue;
      }
      if (packet.league != config_.league) {
        Reject(folder, name,
               "wrong league " + std::to_string(packet.league) + " (this is league " +
                   std::to_string(config_.league) + ")");
        continue;
      }
      incoming_.push_back(std::move(incoming));
    }
  }

  // The packets that parsed, by sender and sequence.
  std::vector<Incoming>& Packets() {
    std::stable_sort(incoming_.begin(), incoming_.end(), [](const Incoming& a, const Incoming& b) {
      if (a.parsed.packet.board != b.parsed.packet.board) {
        return a.parsed.packet.board < b.parsed.packet.board;
      }
      return a.parsed.packet.sequence < b.parsed.packet.sequence;
    });
    return incoming_;
  }

  void Reject(const std::string& folder, const std::string& name, const std::string& why) {
    const std::string where = MoveAside(folder, name);
    messages_.log(
        LogLine(now_, "bad packet " + JoinPath(folder, name) + ": " + why + "; moved to " + where));
    ++counts.bad;
  }

  void Taken(const Incoming& incoming, const std::string& note) {
    messages_.log(LogLine(now_, "took " + JoinPath(incoming.folder, incoming.name) + ": " + note));
    taken_.push_back(JoinPath(incoming.folder, incoming.name));
    ++counts.taken;
  }

  // Removes the packets taken; called once what they brought is on the disk.
  void RemoveTaken() {
    for (const std::string& path : taken_) RemovePacket(path);
  }

  ReceiveCounts counts;

 private:
  const Config& config_;
  const Now& now_;
  const Messages& messages_;
  std::vector<Incoming> incoming_;
  std::vector<std::string> taken_;
};

std::string NotNewer(int64_t sequence, int64_t last) {
  return "sequence " + std::to_string(sequence) + " is not newer than the last one taken, " +
         std::to_string(last) + " (a replay or a duplicate)";
}

// The JSON table, the one that carries the packet's sequence, is replaced last: whoever
// reads a sequence there finds the text and ANSI tables of that packet already in place.
void WriteTableFiles(const std::string& folder, const Packet& table) {
  door::ReplaceFile(JoinPath(folder, kTableTextName), TableText(table));
  door::ReplaceFile(JoinPath(folder, kTableAnsiName), TableAnsi(table));
  door::ReplaceFile(JoinPath(folder, kTableJsonName), TableJson(table));
}

std::string SnapshotFilePrefix(int board) {
  return "snapshot-" + std::to_string(board) + "-";
}
std::string SnapshotFileName(int board, const std::string& month) {
  return SnapshotFilePrefix(board) + month + ".tlp";
}

// A snapshot the hub kept, checked again (nothing when it no longer parses or verifies).
std::optional<Packet> KeptSnapshot(const Config& config, const std::string& name, int board,
                                   const PublicKey& key) {
  std::string why;
  const std::optional<std::string> bytes =
      ReadBounded(JoinPath(config.data, name), kMaxPacketBytes, why);
  if (!bytes) return std::nullopt;
  try {
    ParsedPacket parsed = ParsePacket(*bytes);
    if (parsed.packet.board != board || !VerifyPacket(*bytes, parsed, key)) return std::nullopt;
    return std::move(parsed.packet);
  } catch (const PacketError&) {
    return std::nullopt;
  }
}

ReceiveCounts ReceiveOnBoard(const Config& config, const Now& now, const Messages& messages) {
  const PublicKey hubKey = KeyAt(config, config.hubkey, config.hubkeyLine);
  const std::string statePath = DataPath(config, kStateName);
  State state = ReadState(statePath);
  Intake intake(config, now, messages);
  intake.ReadFolder(config.inbound, PacketKind::League);
  int64_t last = state.count("hub") != 0 ? state["hub"] : 0;
  const Incoming* newest = nullptr;
  for (Incoming& incoming : intake.Packets()) {
    const Packet& packet = incoming.parsed.packet;
    if (!VerifyPacket(incoming.bytes, incoming.parsed, hubKey)) {
      intake.Reject(incoming.folder, incoming.name, "bad signature (not the hub's key)");
    } else if (packet.sequence <= last) {
      intake.Reject(incoming.folder, incoming.name, NotNewer(packet.sequence, last));
    } else {
      last = packet.sequence;
      newest = &incoming;
      intake.Taken(incoming, "league table " + packet.month + ", sequence " +
                                 std::to_string(packet.sequence) + ", " +
                                 Count(packet.players.size(), "player", "players"));
    }
  }
  if (newest != nullptr) {
    WriteTableFiles(config.data, newest->parsed.packet);
    state["hub"] = last;
    WriteState(statePath, state);
    intake.RemoveTaken();
    messages.report("league table " + newest->parsed.packet.month + " (sequence " +
                    std::to_string(last) + ") written to " + config.data);
  }
  return intake.counts;
}

ReceiveCounts ReceiveOnHub(const Config& config, const Now& now, const Messages& messages) {
  const SecretKey key = SecretKeyOf(config);
  std::map<int, PublicKey> keys;
  for (const Member& member : config.members) {
    keys[member.board] = KeyAt(config, member.keyPath, member.line);
  }
  const std::string statePath = DataPath(config, kStateName);
  State state = ReadState(statePath);
  Intake intake(config, now, messages);
  std::set<std::string> folders;
  for (const Member& member : config.members)
    folders.insert(ForBoard(config.inbound, member.board));
  for (const std::string& folder : folders) intake.ReadFolder(folder, PacketKind::Snapshot);

  bool changed = false;
  for (Incoming& incoming : intake.Packets()) {
    const Packet& packet = incoming.parsed.packet;
    const auto known = keys.find(packet.board);
    const std::string lastName = "board " + std::to_string(packet.board);
    const int64_t last = state.count(lastName) != 0 ? state[lastName] : 0;
    if (known == keys.end()) {
      intake.Reject(incoming.folder, incoming.name,
                    "unknown board " + std::to_string(packet.board) + " (no member line)");
    } else if (!VerifyPacket(incoming.bytes, incoming.parsed, known->second)) {
      intake.Reject(incoming.folder, incoming.name,
                    "bad signature (not board " + std::to_string(packet.board) + "'s key)");
    } else if (packet.sequence <= last) {
      intake.Reject(incoming.folder, incoming.name, NotNewer(packet.sequence, last));
    } else {
      door::ReplaceFile(DataPath(config, SnapshotFileName(packet.board, packet.month)),
                        incoming.bytes);
      state[lastName] = packet.sequence;
      changed = true;
      intake.Taken(incoming,
                   "board " + std::to_string(packet.board) + ", " + packet.month +
                       (packet.month == now.localMonth
                            ? ""
                            : " (kept apart: not the league's month " + now.localMonth + ")") +
                       ", sequence " + std::to_string(packet.sequence) + ", " +
                       Count(packet.players.size(), "player", "players"));
    }
  }
  if (!changed) return intake.counts;

  std::vector<MemberRow> members;
  std::vector<Packet> snapshots;
  for (const Member& member : config.members) {
    members.push_back({member.board, "Board " + std::to_string(member.board)});
    // Its name from its newest kept snapshot (of the latest month it sent), its players
    // from the one of the league's month.
    const std::vector<std::string> kept =
        NamesIn(config.data, SnapshotFilePrefix(member.board), ".tlp");
    for (const std::string& name : kept) {
      const bool latest = name == kept.back();
      const bool current = name == SnapshotFileName(member.board, now.localMonth);
      if (!latest && !current) continue;
      std::optional<Packet> snapshot = KeptSnapshot(config, name, member.board, keys[member.board]);
      if (!snapshot) continue;
      if (latest) members.back().name = snapshot->name;
      if (current) snapshots.push_back(std::move(*snapshot));
    }
  }
  Packet table = MergeLeagueTable(members, snapshots, now.localMonth);
  table.league = config.league;
  table.board = config.board;
  table.name = config.name;
  table.sequence = NextSequence(state, now);
  table.time = UtcTimeText(now.utcSeconds);
  state["sent"] = table.sequence;
  WriteState(statePath, state);
  WriteTableFiles(config.data, table);
  const std::string bytes = SignedPacket(table, key);
  const std::string name = PacketFileName(config.league, config.board, table.sequence);
  for (const Member& member : config.members) {
    WriteDotNamed(ForBoard(config.outbound, member.board), name, bytes);
  }
  intake.RemoveTaken();
  messages.report("league table " + table.month + " (sequence " + std::to_string(table.sequence) +
                  ", " + Count(table.players.size(), "player", "players") + ") written to " +
                  config.data + " and sent to " +
                  Count(config.members.size(), "member", "members"));
  return intake.counts;
}

}  // namespace

std::string LogLine(const Now& now, const std::string& text) {
  return UtcTimeText(now.utcSeconds) + " " + text;
}

void Keygen(const std::string& path, const Messages& messages) {
  const KeyPair pair = GenerateKeyPair();
  WriteNewKeyFiles(path, pair);
  messages.report("secret key " + path + " (mode 600), public key " + path +
                  ".pub: " + Hex(pair.publicKey.data(), pair.publicKey.size()));
}

void Send(const Config& config, const Now& now, const Messages& messages) {
  if (config.role != Role::Board) {
    throw LeagueError(config.path + ": send is for a board (role = board)");
  }
  const SecretKey key = SecretKeyOf(config);
  const door::FileLock lock = LeagueLock(config);
  const std::string bytes = CopyPlayerFile(config);  // the game's lock is let go here
  Packet snapshot;
  snapshot.kind = PacketKind::Snapshot;
  snapshot.month = now.localMonth;
  if (!bytes.empty()) {
    const standings::PlayerFile file = standings::ParsePlayerFile(bytes);
    snapshot.month = PlayerFileMonth(file, now.localMonth);
    snapshot.players = SnapshotRows(file);
  }
  snapshot.league = config.league;
  snapshot.board = config.board;
  snapshot.name = config.name;
  snapshot.time = UtcTimeText(now.utcSeconds);
  const std::string statePath = DataPath(config, kStateName);
  State state = ReadState(statePath);
  snapshot.sequence = NextSequence(state, now);
  const std::string packet = SignedPacket(snapshot, key);
  // The number is used up before the packet exists: a crash in between skips a number,
  // it never sends one twice.
  state["sent"] = snapshot.sequence;
  WriteState(statePath, state);
  const std::string name = PacketFileName(config.league, config.board, snapshot.sequence);
  WriteDotNamed(config.outbound, name, packet);
  messages.report("sent " + JoinPath(config.outbound, name) + ": " + snapshot.month + ", " +
                  Count(snapshot.players.size(), "player", "players") + ", sequence " +
                  std::to_string(snapshot.sequence));
}

ReceiveCounts Receive(const Config& config, const Now& now, const Messages& messages) {
  const door::FileLock lock = LeagueLock(config);
  return config.role == Role::Hub ? ReceiveOnHub(config, now, messages)
                                  : ReceiveOnBoard(config, now, messages);
}

}  // namespace league

#include "league/commands.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/files/file_ops.h"
#include "league/files.h"
#include "league/hub.h"
#include "league/intake.h"
#include "league/packet.h"
#include "league/run.h"
#include "league/state.h"
#include "league/table.h"
#include "standings/player_file.h"

namespace league {
namespace {

constexpr int kGameLockWaitMs = 10'000;  // a door holds it only while it writes

// The player file, read under the game's shared lock by the game's own bounded reader
// (so a file of any size costs no more than the lines it may hold, and a damaged one
// is the door's error); none when there is no file. Without a player file no lock is
// taken either, so that the league never makes the game's lock file before the game
// does (with its own user and umask).
std::optional<standings::PlayerFile> ReadPlayerFileOf(const Config& config) {
  const std::string path = DataPath(config, standings::kPlayerFileName);
  if (!door::FileExists(path)) return std::nullopt;
  door::FileLock lock(door::LockPathFor(path), door::LockMode::Shared, kGameLockWaitMs);
  if (!door::FileExists(path)) return std::nullopt;
  return standings::ReadPlayerFileAt(path);
}

// A board takes the hub's newest league packet and shows it. The packets taken are
// removed before the state counts them, so a run stopped between leaves none in the
// inbound folder for the next to call a replay.
ReceiveCounts ReceiveOnBoard(const Config& config, const Now& now, const Messages& messages) {
  const PublicKey hubKey = PublicKeyAt(config, config.hubkey, config.hubkeyLine);
  State state = LoadState(config, now, messages);
  RemoveLeftovers(config, config.outbound);
  Intake intake(config, now, messages);
  intake.ReadFolder(config.inbound, PacketKind::League);
  int64_t last = state.hub;
  const Incoming* newest = nullptr;
  for (Incoming& incoming : intake.Packets()) {
    const Packet& packet = incoming.parsed.packet;
    if (!VerifyPacket(incoming.bytes, incoming.parsed, hubKey)) {
      intake.Reject(incoming, "bad signature (not the hub's key)");
    } else if (packet.sequence <= last) {
      intake.Reject(incoming, NotNewer(packet.sequence, last));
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
    intake.RemoveTaken();
    state.hub = last;
    WriteState(DataPath(config, kStateName), state);
    messages.report("league table " + newest->parsed.packet.month + " (sequence " +
                    std::to_string(last) + ") written to " + config.data);
  }
  return intake.counts;
}

}  // namespace

std::string LogLine(const Now& now, const std::string& text) {
  return UtcTimeText(now.utcSeconds) + " " + text;
}

void Keygen(const std::string& path, const Messages& messages) {
  const KeyPair pair = GenerateKeyPair();
  WriteNewKeyFiles(path, pair);
  // Only the public half is shown in full; of the secret key the message gives no more than its
  // path.
  messages.report("secret key " + path + " (mode 600), public key " + path +
                  ".pub: " + Hex(pair.publicKey.data(), pair.publicKey.size()));
}

void Send(const Config& config, const Now& now, const Messages& messages) {
  if (config.role != Role::Board) {
    throw LeagueError(config.path + ": send is for a board (role = board)");
  }
  const SecretKey key = SecretKeyOf(config);
  const door::FileLock lock = LeagueLock(config);
  // The game's lock is let go once the file is read.
  const std::optional<standings::PlayerFile> file = ReadPlayerFileOf(config);
  Packet snapshot;
  snapshot.kind = PacketKind::Snapshot;
  snapshot.month = now.localMonth;
  if (file) {
    snapshot.month = PlayerFileMonth(*file, now.localMonth);
    snapshot.players = SnapshotRows(*file);
  }
  snapshot.league = config.league;
  snapshot.board = config.board;
  snapshot.name = config.name;
  snapshot.time = UtcTimeText(now.utcSeconds);
  State state = LoadState(config, now, messages);
  RemoveLeftovers(config, config.outbound);
  snapshot.sequence = NextSequence(state, now.utcSeconds);
  const std::string packet = SignedPacket(snapshot, key);
  // The number is used up before the packet exists: a crash in between skips a number,
  // it never sends one twice.
  state.sent = snapshot.sequence;
  WriteState(DataPath(config, kStateName), state);
  const std::string name = PacketFileName(config.league, config.board, snapshot.sequence);
  WriteDotNamed(config.outbound, name, packet);
  messages.report("sent " + JoinPath(config.outbound, name) + ": " + snapshot.month + ", " +
                  Count(snapshot.players.size(), "player", "players") + ", sequence " +
                  std::to_string(snapshot.sequence));
}

ReceiveCounts Receive(const Config& config, const Now& now, const Messages& messages) {
  // Held until the function returns, from reading the state to writing it, so that a Send on the
  // same data folder cannot change the state in between.
  const door::FileLock lock = LeagueLock(config);
  return config.role == Role::Hub ? ReceiveOnHub(config, now, messages)
                                  : ReceiveOnBoard(config, now, messages);
}

}  // namespace league

/*
 * Turns the files of inbound folders into parsed packets and settles what becomes of each. Reading
 * puts aside at once what is too long, malformed or meant for another receive, so the list handed
 * out holds only packets of the expected kind and league, their signatures not yet checked. The
 * caller then answers for each: a rejection moves the file straight away, while an acceptance only
 * notes it. Accepted files stay in their folder until the removal call, so a run that stops
 * earlier finds them again.
 */
#include "league/intake.h"

#include <algorithm>
#include <set>

#include "league/files.h"
#include "league/state.h"

namespace league {

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string NotNewer(int64_t sequence, int64_t last) {
  return "sequence " + std::to_string(sequence) + " is not newer than the last one taken, " +
         std::to_string(last) + " (a replay or a duplicate)";
}

void Intake::ReadFolder(const std::string& folder, PacketKind expected) {
  for (const std::string& name : PacketFilesIn(folder)) {
    Incoming incoming{folder, name, {}, {}};
    std::string why;
    bool missing = false;
    std::optional<std::string> bytes =
        ReadBounded(JoinPath(folder, name), kMaxPacketBytes, why, &missing);
    if (!bytes) {
      if (!missing) Reject(folder, name, why);  // else gone since the folder was read
      continue;
    }
    // The raw bytes stay beside the parse because VerifyPacket checks the signature over their
    // beginning, not over a text rebuilt from the fields.
    incoming.bytes = std::move(*bytes);
    try {
      incoming.parsed = ParsePacket(incoming.bytes);
    } catch (const PacketError& error) {
      Reject(folder, name, std::string("malformed: ") + error.what());
      continue;
    }
    if (const std::string refusal = Refusal(incoming.parsed.packet, expected); !refusal.empty()) {
      Reject(folder, name, refusal);
      continue;
    }
    incoming_.push_back(std::move(incoming));
  }
}

std::string Intake::Refusal(const Packet& packet, PacketKind expected) const {
  if (packet.kind != expected) {
    return expected == PacketKind::Snapshot ? "a league packet, not a board's snapshot"
                                            : "a board's snapshot, not a league packet";
  }
  if (packet.league != config_.league) {
    return "wrong league " + std::to_string(packet.league) + " (this is league " +
           std::to_string(config_.league) + ")";
  }
  // No sender's clock is that far ahead: taken, it would leave the sender no number to
  // send after it.
  if (packet.sequence > now_.utcSeconds + kMostSecondsAhead) {
    return "sequence " + std::to_string(packet.sequence) +
           " is more than a day ahead of this system's clock (" + UtcTimeText(now_.utcSeconds) +
           ")";
  }
  return {};
}

// Within one board the caller meets the oldest packet first: of sequences 9 and 5, the 5 comes
// before the 9. Equal sequences keep the order in which they were read.
std::vector<Incoming>& Intake::Packets() {
  std::stable_sort(incoming_.begin(), incoming_.end(), [](const Incoming& a, const Incoming& b) {
    if (a.parsed.packet.board != b.parsed.packet.board) {
      return a.parsed.packet.board < b.parsed.packet.board;
    }
    return a.parsed.packet.sequence < b.parsed.packet.sequence;
  });
  return incoming_;
}

void Intake::Reject(const Incoming& incoming, const std::string& why) {
  Reject(incoming.folder, incoming.name, why);
}

void Intake::Reject(const std::string& folder, const std::string& name, const std::string& why) {
  const std::string path = Shown(JoinPath(folder, name));
  // Counted before the move is tried, so a packet that cannot be moved aside still counts as bad.
  ++counts.bad;
  try {
    const std::string where = MoveAside(folder, name);
    messages_.log(LogLine(now_, "bad packet " + path + ": " + why + "; moved to " + Shown(where)));
  } catch (const LeagueError& error) {
    // Left for the sysop; the next run says so again, and meanwhile the others go on.
    messages_.log(LogLine(now_, "bad packet " + path + ": " + why + "; it cannot be moved aside (" +
                                    error.what() + "), so it is left where it is"));
  }
}

void Intake::Taken(const Incoming& incoming, const std::string& note) {
  messages_.log(
      LogLine(now_, "took " + Shown(JoinPath(incoming.folder, incoming.name)) + ": " + note));
  taken_.push_back({incoming.folder, incoming.name});
  ++counts.taken;
}

void Intake::RemoveTaken() {
  // A set, so each folder is flushed once however many packets it held, and only after the last
  // removal.
  std::set<std::string> folders;
  for (const auto& [folder, name] : taken_) {
    RemovePacket(JoinPath(folder, name));
    folders.insert(folder);
  }
  for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace league

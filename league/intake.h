// What a receive does with the packet files of its inbound folders: each read within its
// bound and parsed, then, one after the other by sender and sequence, taken or moved
// aside into the bad folder, each with one log line. A packet that cannot be moved aside
// is left where it is, with a log line saying so, and the run goes on with the others.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "league/commands.h"
#include "league/config.h"
#include "league/packet.h"

namespace league {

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

  // Reads and parses every packet file of `folder`. A packet that does not parse, is not
  // of the `expected` kind or not of this league goes aside now, as does one whose
  // sequence is more than a day ahead of the clock.
  void ReadFolder(const std::string& folder, PacketKind expected);
  // The packets that are left, by sender and sequence.
  std::vector<Incoming>& Packets();

  // Moves a packet aside, with the log line saying why.
  void Reject(const Incoming& incoming, const std::string& why);
  // A packet taken (`note` says what it brought); it is removed by RemoveTaken.
  void Taken(const Incoming& incoming, const std::string& note);
  // Removes the packets taken, and flushes their folders; called once what they brought
  // is on the disk.
  void RemoveTaken();

  ReceiveCounts counts;

 private:
  void Reject(const std::string& folder, const std::string& name, const std::string& why);
  // The reason a packet just read is not for this receive; empty when it is.
  std::string Refusal(const Packet& packet, PacketKind expected) const;

  const Config& config_;
  const Now& now_;
  const Messages& messages_;
  std::vector<Incoming> incoming_;
  std::vector<std::pair<std::string, std::string>> taken_;  // folder, name
};

// Why a packet that is not newer than the last one taken goes aside.
std::string NotNewer(int64_t sequence, int64_t last);
// "1 player", "2 players".
std::string Count(size_t n, const char* one, const char* many);

}  // namespace league

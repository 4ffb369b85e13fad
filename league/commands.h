// The three commands of tavi-league. Each takes what it needs of the world as arguments
// (the configuration, the time, where its messages go), so that tests run them whole.
//
// send (a board): a snapshot of the board's month from TAVIPLAY.DAT, read under the
// game's own shared lock with the game's own bounded reader (taken for the read only, so a
// running door waits at most for that), signed and written into the outbound folder.
// receive: every packet file of the inbound folder(s). A hub verifies each against its
// member's key and keeps the newest snapshot of each board and month, then writes the
// league table of its month and a league packet into each member's outbound (league/
// hub.h); a board verifies the hub's league packet and writes the table beside the
// game's files. A packet that fails, or is not newer than the last one taken from its
// sender, is moved into the bad folder beside the inbound with one log line saying why
// (league/intake.h) and changes nothing; the packets taken are removed.
// Both hold the exclusive lock on TAVILEAG.LCK in the data folder for their whole run,
// so that two runs (cron and the mailer's exec at once) take turns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "league/config.h"

namespace league {

// The time as the commands see it.
struct Now {
  int64_t utcSeconds = 0;  // seconds since 1970, UTC: the packets' times
  std::string localMonth;  // YYYY-MM of the local date: the hub's league month, and the
                           // month of a board whose player file is not there yet
};

// Where the commands' messages go: `report` for what was done (standard output), `log`
// for a line about one packet (standard error, and appended to TAVILEAG.LOG).
struct Messages {
  std::function<void(const std::string&)> report;
  std::function<void(const std::string&)> log;
};

// What receive did, for the exit report.
struct ReceiveCounts {
  int taken = 0;
  int bad = 0;
};

// Makes the key pair files; reports the public key.
void Keygen(const std::string& path, const Messages& messages);
// Raise LeagueError (or door::DoorError from the file operations) on a failure.
void Send(const Config& config, const Now& now, const Messages& messages);
ReceiveCounts Receive(const Config& config, const Now& now, const Messages& messages);

// The line TAVILEAG.LOG gets: the time, then the text.
std::string LogLine(const Now& now, const std::string& text);

}  // namespace league

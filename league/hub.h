// The hub's receive. It takes every snapshot of its members' inbound folders that
// verifies with the member's key, is of a month next to the hub's and is newer than the
// last one taken from that member, keeps it as snapshot-BOARD-MONTH.tlp, and then sends
// the league table of its month: its own table files, and one league packet waiting in
// each member's outbound (a new one replaces the older ones still unsent).
//
// A run stopped anywhere leaves the next run to finish it. The snapshots taken count in
// the state file only once every member's packet is out and the packets taken are
// removed, so a run that stops before that is done again by the next: its packets are
// still newer than the state says. One that is older than the snapshot kept of its month
// was taken by a run that stopped while it removed the packets taken: it changes nothing
// and goes nowhere near bad. The sequence of the table is used up in the state file
// before any packet carries it, so no number goes out twice.
#pragma once

#include "league/commands.h"
#include "league/config.h"

namespace league {

ReceiveCounts ReceiveOnHub(const Config& config, const Now& now, const Messages& messages);

}  // namespace league

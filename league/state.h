// The state file TAVILEAG.SEQ: the sequence numbers a system has used and taken, a line
// each, and on the hub the name each member's newest taken snapshot gave.
//
//   sent 1773523805                    the last sequence this system sent
//   hub 1773523900                     a board: the last league packet taken from the hub
//   board 11 1773523805 Moonlight%20BBS
//                                      the hub: the last snapshot taken from member 11 and
//                                      its name, encoded as in a packet (a state file of
//                                      an older version has no name)
//
// A receiver refuses a sequence more than a day ahead of its clock, so no number a
// system holds is ever further ahead than that; one that is (a clock that was wrong, a
// file of an older version) is brought back (MendState) rather than locking a sender out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace league {

inline constexpr const char* kStateName = "TAVILEAG.SEQ";
// How far ahead of the receiver's clock (UTC seconds) a packet's sequence may be.
inline constexpr int64_t kMostSecondsAhead = 86400;

struct TakenFrom {
  int64_t last = 0;  // the sequence of the last packet taken from the sender
  std::string name;  // the name that packet gave; empty when not known
};

struct State {
  int64_t sent = 0;
  int64_t hub = 0;
  std::map<int, TakenFrom> boards;

  bool operator==(const State&) const = default;
};

// A missing file is an empty state. Raises LeagueError "PATH:LINE: damaged ..." for a
// line that is none of the above.
State ReadState(const std::string& path);
// Replaces the file (ReplaceFile: durable).
void WriteState(const std::string& path, const State& state);

// Brings back what is beyond the clock at `utcSeconds`: the last sequence sent, so far
// that the next one would be refused, to the clock (the next is then one past it); a
// sequence taken, to the most a receiver can have taken (a day ahead). Returns a line
// for each number it changed.
std::vector<std::string> MendState(State& state, int64_t utcSeconds);

// The sequence of this system's next packet: one past the last sent, and at least the
// clock's seconds, so that numbers only grow even when the state file is lost.
int64_t NextSequence(const State& state, int64_t utcSeconds);

}  // namespace league

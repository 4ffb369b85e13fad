// The sysop's status rows 24 and 25: the 3-second status tick (time left, rotating
// key captions, hints, carrier watch) and the sysop keys F1 to F4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace door {

class DoorContext;

struct StatusState {
  static constexpr int kTickPeriod = 3;  // seconds between ticks
  int secondsCounter = 0;                // seconds counted towards the next minute
  int captionCounter = 0;                // which caption row 25 shows (1..4)
  bool hintShown = false;
  std::vector<std::string> hints;  // at most 100 lines of StatHint.txt
  int hintIndex = 1;               // the hint shown last
  bool installed = false;          // the tick and the sysop keys are installed
  bool stopped = false;            // the periodic update is stopped (title, instructions)
  bool firstWaitReturned = false;  // after the first GetKey/Pause, ticks run only in waits
  bool held = false;               // ticks are held (outside GetKey/Pause waits)
  int64_t nextTickMs = -1;         // monotonic time the next tick falls due
  // Re-entry guards: a handler runs to completion before another one starts.
  bool tickRunning = false;
  bool sysopKeyRunning = false;  // F2..F4 (F4 sounds its beeps through a wait)
  bool betweenStepsRunning = false;
};

// Local keys kept for the next key wait, at most this many (the PC keyboard buffer's size).
inline constexpr size_t kPendingLocalKeysLimit = 15;

// The four captions of row 25, counter 1..4.
const std::string& SysopCaption(int counter);

// Installs the tick (first one due 3 seconds from now) and the sysop keys.
void InstallStatusTick(DoorContext& ctx);
// Loads up to 100 lines of StatHint.txt (missing file: none) into the status state.
// A file that exists but cannot be read raises its error.
void LoadHints(DoorContext& ctx, const std::string& path = "StatHint.txt");

// Runs one status tick now (carrier check, time left, caption, hint).
void ServiceStatusTick(DoorContext& ctx);
// Services a tick that is due (or held and now allowed). Cheap when none is due.
void ServiceDueTick(DoorContext& ctx);
// Acts on a sysop key (F1..F4); returns false for any other key.
bool HandleSysopKey(DoorContext& ctx, const std::string& key);

// Runs the return-to-BBS action the game registered (F1, carrier loss, SIGHUP/SIGTERM),
// unless it is already running. It does not return (the action ends the program).
void RunReturnToBbs(DoorContext& ctx);

}  // namespace door

namespace door {

// Reads the local keys waiting now without blocking: F1..F4 are acted on, any other key is
// kept in pendingLocalKeys for the next key wait. Runs no tick.
void ServiceLocalKeys(DoorContext& ctx);

// Services the events that may run between any two steps (every screen write calls
// it): reads local keys without waiting, acts on F1..F4 and keeps any other key in
// pendingLocalKeys; runs a due tick while ticks are not held. Guards against re-entry.
void ServiceBetweenSteps(DoorContext& ctx);

}  // namespace door

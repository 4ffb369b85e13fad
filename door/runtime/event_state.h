// The plain state of the event owner (door/runtime/events.h): when the status tick falls due and
// whether it may run, the re-entry guards, the local keys kept for the next key wait and
// the game's return-to-BBS action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "door/ports/console.h"

namespace door {

// Local keys kept for the next key wait, at most this many (the PC keyboard buffer's size).
inline constexpr size_t kPendingLocalKeysLimit = 15;

struct EventState {
  bool installed = false;        // the tick and the sysop keys are installed
  bool rowsPaused = false;       // the status rows rest (title, instructions): no tick
  bool ticksHeld = false;        // outside a GetKey or Pause wait, once the first one returned
  int64_t nextTickMs = -1;       // monotonic time the next tick falls due
  bool tickRunning = false;      // re-entry guards: a handler runs to completion before
  bool sysopKeyRunning = false;  // another of its kind starts (F4 beeps through a wait)
  bool betweenStepsRunning = false;
  // Local keys read while sysop keys were serviced, kept for the next key wait.
  std::deque<LocalKey> pendingLocalKeys;

  // The game's return-to-BBS action (F1, carrier loss), registered by the game.
  std::function<void()> returnToBbs;
  // Set once the action has begun, never cleared: the call is leaving. F1 does nothing
  // from then on; the action's waits still wait for a caller who is on the line.
  bool returningToBbs = false;
  // Set once the caller is gone while the action runs or as it begins (carrier lost,
  // SIGHUP, SIGTERM), never cleared: every wait from then on returns at once.
  bool waitsEndAtOnce = false;

  // The call's own limits, off unless the sysop asks (/IDLE=MINUTES, /TIMELIMIT).
  int64_t idleLimitMs = 0;  // 0: a caller may press nothing for as long as they like
  bool timeLimit = false;   // the call ends when the minutes left reach 0
  int64_t lastKeyMs = -1;   // monotonic time of the last key from either keyboard
  bool idleWarned = false;  // the warning a minute before the idle limit is shown
  bool timeWarned = false;  // the warning at one minute left is shown
  // Set once a limit has run out, never cleared: the return-to-BBS action runs, and no key
  // wait waits any more (a caller who pressed nothing would not press the key it needs).
  bool limitReached = false;
};

}  // namespace door

// The event owner: everything that may happen between two steps of the program or inside
// one of its waits. It alone decides when the 3-second status tick falls due, whether it
// may run or is held, services the sysop keys F1 to F4, keeps the local keys read on the
// way for the next key wait, owns the return-to-BBS action and the one path taken when
// the caller is gone. Its state is EventState in the door context.
//
// Any screen write and any wait may end the program from here (F1, carrier loss and
// hang-up signals, and the call's opt-in limits run the return-to-BBS action, which
// throws ProgramEnd).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/core/music.h"
#include "door/core/scoped_flag.h"
#include "door/ports/console.h"
#include "door/ports/waiter.h"

namespace door {

class DoorContext;

// Installs the tick (first one due 3 seconds from now) and the sysop keys.
void InstallEventTraps(DoorContext& ctx);

// --- Between two steps (every screen write calls it first).

// Reads local keys without waiting, acts on F1..F4 and keeps any other key for the next
// key wait; then, until the first GetKey or Pause of the run has returned, runs a due
// tick (drawing its rows here, before the write that called). Guards against re-entry.
void ServiceBetweenSteps(DoorContext& ctx);
// Reads the local keys waiting now without blocking: F1..F4 are acted on, any other key
// is kept for the next key wait. Runs no tick.
void ServiceLocalKeys(DoorContext& ctx);
// The next local key for input: the keys kept between steps first, then the keyboard.
// Sysop keys are acted on here and never returned. Empty when no key is waiting.
LocalKey TakeLocalKey(DoorContext& ctx);
// Acts on a sysop key (F1..F4); returns false for any other key.
bool HandleSysopKey(DoorContext& ctx, const std::string& key);

// --- The status tick.

// Runs a tick that is due (or held and now allowed). Cheap when none is due.
void ServiceDueTick(DoorContext& ctx);
// Runs one tick now: the carrier check, then the status rows advance and are drawn.
void ServiceStatusTick(DoorContext& ctx);

// The wait of a GetKey or Pause, for its lifetime: a tick held since the last such wait
// runs when it begins, ticks run while it lasts and are held once it ends.
class TickWindow {
 public:
  explicit TickWindow(DoorContext& ctx);
  ~TickWindow();
  TickWindow(const TickWindow&) = delete;
  TickWindow& operator=(const TickWindow&) = delete;

 private:
  DoorContext& ctx_;
};

// The status rows rest while the object lives (title and instruction screens): no tick
// runs. Sysop keys and the carrier are still serviced.
class StatusRowsPaused {
 public:
  explicit StatusRowsPaused(DoorContext& ctx);

 private:
  ScopedFlag paused_;
};

// --- The caller's departure and the return to the BBS.

// The carrier is gone (link carrier lost, SIGHUP or SIGTERM), as a wait asks before it
// blocks: what the link knows and the modem lines (IsCarrierLostBeforeWait); a hang-up on the
// descriptor wakes the wait's own poll, which hands it to the link.
bool IsCallerGone(DoorContext& ctx);
// Once the caller is gone: closes the link, makes every wait from now on return at once
// and runs the return-to-BBS action (already running: it goes on with waits that end at
// once). Returns true when the wait that asks must end at once.
bool EndCallIfCallerGone(DoorContext& ctx);
// The game's return-to-BBS action, run for F1 and once the caller is gone; it ends the
// program (ProgramEnd). Forgotten again when the call state it refers to goes away.
void RegisterReturnToBbs(DoorContext& ctx, std::function<void()> action);
void ForgetReturnToBbs(DoorContext& ctx);
// Runs the return-to-BBS action the game registered (F1, carrier loss), unless it is
// already running. It returns only then: otherwise the action ends the program.
void RunReturnToBbs(DoorContext& ctx);
// True once the return-to-BBS action has begun (F1 does nothing from then on).
bool ReturningToBbs(const DoorContext& ctx);
// True once the caller is gone and the action runs or has begun for it: every wait returns
// at once. While the caller is on the line the action's waits wait as any other.
bool WaitsEndAtOnce(const DoorContext& ctx);
// True when a key wait returns at once: the caller is gone, or a limit of the call has
// run out (then pauses still pause, so the last screens are seen).
bool KeyWaitsEndAtOnce(const DoorContext& ctx);

// --- The call's limits (/IDLE=MINUTES, /TIMELIMIT), both off by default.

inline constexpr const char* kIdleWarning = "Press a key: the game ends in 1 min";
inline constexpr const char* kTimeWarning = "Time is nearly up: 1 minute left";
// Sets the limits; the idle time counts from now.
void SetCallLimits(DoorContext& ctx, int idleMinutes, bool timeLimit);
// A key from either keyboard (a sysop key too): the idle time starts again, and its
// warning goes.
void NoteKeyPressed(DoorContext& ctx);
// The monotonic time a key wait must wake for the idle limit (its warning or its end),
// or -1.
int64_t IdleDeadline(const DoorContext& ctx);
// What a key wait asks before it blocks: a minute before the idle limit the warning goes
// on row 24 (kIdleWarning); at the limit the return-to-BBS action runs, as the sysop's F1
// runs it. Returns true when the wait must end at once.
bool EndCallIfIdle(DoorContext& ctx);
// What each status tick asks after counting the minutes: with /TIMELIMIT, at one minute
// left the warning goes on row 24 (kTimeWarning), and at 0 the return-to-BBS action runs.
void EndCallIfTimeIsUp(DoorContext& ctx);
// The limits in a key wait (`ticksRun`: the status tick may run while it waits). With
// /TIMELIMIT the minutes count in every key wait, also in one where no tick runs (the
// title and the instructions, where the rows rest; a line being typed, where ticks are
// held): a tick that falls due there counts its seconds and ends the call at 0, and draws
// nothing but the warning. EndCallIfALimitIsReached is what the wait asks before it
// blocks (EndCallIfIdle, then that count); true when it must end at once. LimitsDeadline
// is when it must wake for them (monotonic ms, -1 never).
bool EndCallIfALimitIsReached(DoorContext& ctx, bool ticksRun);
int64_t LimitsDeadline(const DoorContext& ctx, bool ticksRun);

// --- Waiting.

// One blocking wait step of every input and pause loop (the time-slice release): sends
// the gathered output, mirrors the console, then blocks in the waiter until a source
// may be ready or the deadline (monotonic ms, -1 none) passes; link events are handed to
// the link. With `ticksRun` the wait also ends when the next tick falls due, and a due
// tick runs afterwards. No busy loop anywhere.
void WaitStep(DoorContext& ctx, int64_t deadlineMs, WaitKind kind, bool ticksRun);
// Waits about `milliseconds`; sysop keys and the carrier are serviced, the tick is not.
void WaitMilliseconds(DoorContext& ctx, int milliseconds);
// Hands tones to the speaker; in foreground mode waits as long as they take.
void PlayTones(DoorContext& ctx, const std::vector<ToneEvent>& tones);

}  // namespace door

#include "door/runtime/events.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "door/core/error_numbers.h"
#include "door/runtime/context.h"
#include "door/runtime/screen_write.h"
#include "door/runtime/status.h"

namespace door {
namespace {

constexpr int64_t kTickPeriodMs = StatusState::kTickPeriod * 1000;
constexpr int64_t kLimitWarningMs = 60'000;  // the warnings come a minute before the end
constexpr int64_t kMsPerMinute = 60'000;

bool TickMayRun(const EventState& events) {
  return events.installed && !events.rowsPaused && !events.ticksHeld;
}

// The monotonic time the next tick falls due, when ticks may run now; else -1.
int64_t TickDeadline(const DoorContext& ctx) {
  return TickMayRun(ctx.events) ? ctx.events.nextTickMs : -1;
}

int64_t EarlierDeadline(int64_t a, int64_t b) {
  if (a == -1) return b;
  if (b == -1) return a;
  return std::min(a, b);
}

// The time-slice release: sends the gathered output, mirrors the console and blocks.
void ReleaseTimeSlice(DoorContext& ctx, int64_t deadlineMs, WaitKind kind) {
  FlushScreen(ctx);
  CallerLink& link = ctx.Link();
  WaitSources sources;
  sources.consoleFd = ctx.console.PollFd();
  if (link.IsOpen()) {
    sources.linkFd = link.PollFd();
    sources.linkWantsWrite = link.WantsWrite();
    sources.linkOutputFd = link.PollOutputFd();
  }
  const short revents = ctx.waiter.Wait(sources, deadlineMs, kind);
  if (revents != 0 && link.IsOpen()) link.OnPollEvents(revents);
}

}  // namespace

void InstallEventTraps(DoorContext& ctx) {
  ctx.events.installed = true;
  ctx.events.nextTickMs = ctx.clock.MonotonicMs() + kTickPeriodMs;
}

void ServiceLocalKeys(DoorContext& ctx) {
  if (!ctx.console.HasKeyboard()) return;  // a call from a board: no local keys to take
  for (;;) {
    LocalKey key = ctx.console.ReadKey();
    if (key.empty()) return;
    NoteKeyPressed(ctx);
    if (HandleSysopKey(ctx, key)) continue;
    if (ctx.events.pendingLocalKeys.size() < kPendingLocalKeysLimit) {
      ctx.events.pendingLocalKeys.push_back(std::move(key));
    }
  }
}

LocalKey TakeLocalKey(DoorContext& ctx) {
  std::deque<LocalKey>& pending = ctx.events.pendingLocalKeys;
  for (;;) {
    const bool queued = !pending.empty();
    if (!queued && !ctx.console.HasKeyboard()) return {};
    LocalKey key = queued ? std::move(pending.front()) : ctx.console.ReadKey();
    if (queued) {
      pending.pop_front();
    } else if (!key.empty()) {
      NoteKeyPressed(ctx);
    }
    if (key.empty() || !HandleSysopKey(ctx, key)) return key;
  }
}

void ServiceBetweenSteps(DoorContext& ctx) {
  // Nearly every step of a call from a board: no keyboard to read and ticks held while
  // the program runs.
  if (!TickMayRun(ctx.events) && !ctx.console.HasKeyboard()) return;
  ScopedFlag running(ctx.events.betweenStepsRunning);
  if (running.WasSet()) return;
  ServiceLocalKeys(ctx);
  ServiceDueTick(ctx);
}

bool HandleSysopKey(DoorContext& ctx, const std::string& key) {
  const bool f1 = key == kKeyF1;
  const bool timeUp = key == kKeyF2;
  const bool timeDown = key == kKeyF3;
  const bool music = key == kKeyF4;
  if (!f1 && !timeUp && !timeDown && !music) return false;
  if (!ctx.events.installed) return true;  // no traps yet: the key means nothing
  if (f1) {
    RunReturnToBbs(ctx);  // ignored while the action runs
    return true;
  }
  ScopedFlag running(ctx.events.sysopKeyRunning);
  if (running.WasSet()) return true;
  if (timeUp) {
    TimeUp(ctx);
  } else if (timeDown) {
    TimeDown(ctx);
  } else {
    for (const ToneEvent& tone : ToggleLocalMusic(ctx)) PlayTones(ctx, {tone});  // one by one
  }
  return true;
}

namespace {

// True when a tick has fallen due by the monotonic clock; the beat then moves on to the
// next one. The timer keeps its own beat: ticks missed while held collapse into this one.
bool TakeDueTick(DoorContext& ctx) {
  EventState& events = ctx.events;
  const int64_t now = ctx.clock.MonotonicMs();
  if (now < events.nextTickMs) return false;
  const int64_t missed = (now - events.nextTickMs) / kTickPeriodMs;
  events.nextTickMs += (missed + 1) * kTickPeriodMs;
  return true;
}

}  // namespace

void ServiceDueTick(DoorContext& ctx) {
  EventState& events = ctx.events;
  if (!TickMayRun(events) || events.tickRunning || events.waitsEndAtOnce) return;
  if (TakeDueTick(ctx)) ServiceStatusTick(ctx);
}

void ServiceStatusTick(DoorContext& ctx) {
  ScopedFlag running(ctx.events.tickRunning);
  if (running.WasSet()) return;
  ctx.Link().ComCarrierLost();           // the tick asks the line itself (a zero-wait probe)
  if (EndCallIfCallerGone(ctx)) return;  // this tick does nothing else
  AdvanceStatusTick(ctx);
  // The rows are drawn between two steps of the program, and the sysop keys are serviced
  // between any two steps: keys pressed while the tick fell due are acted on first,
  // unless this tick itself runs between steps (they have just been read).
  if (!ctx.events.betweenStepsRunning) ServiceLocalKeys(ctx);
  DrawDueStatusRows(ctx);
  EndCallIfTimeIsUp(ctx);  // the minutes just counted
}

TickWindow::TickWindow(DoorContext& ctx) : ctx_(ctx) {
  ctx_.events.ticksHeld = false;
  ServiceDueTick(ctx_);  // a tick held since the last wait runs now
}

TickWindow::~TickWindow() {
  ctx_.events.ticksHeld = true;
}

StatusRowsPaused::StatusRowsPaused(DoorContext& ctx) : paused_(ctx.events.rowsPaused) {}

bool IsCallerGone(DoorContext& ctx) {
  return ctx.Link().IsCarrierLostBeforeWait() || ctx.waiter.HangupSignalled();
}

bool EndCallIfCallerGone(DoorContext& ctx) {
  if (ctx.events.waitsEndAtOnce) return true;
  if (!IsCallerGone(ctx)) return false;
  if (ctx.Link().IsOpen()) ctx.Link().ComClose();
  // Nobody is left to press a key or watch a pause: from here on no wait waits, also
  // inside an action the sysop's F1 began while the caller was still on the line.
  ctx.events.waitsEndAtOnce = true;
  RunReturnToBbs(ctx);  // returns only while the action already runs
  return true;
}

void RegisterReturnToBbs(DoorContext& ctx, std::function<void()> action) {
  ctx.events.returnToBbs = std::move(action);
}

void ForgetReturnToBbs(DoorContext& ctx) {
  ctx.events.returnToBbs = nullptr;
}

void RunReturnToBbs(DoorContext& ctx) {
  EventState& events = ctx.events;
  if (events.returningToBbs) return;
  events.returningToBbs = true;
  // The action is the rest of the program: the handler or step it was started from (a
  // tick, F4's beeps, the service between two steps) never resumes, so its re-entry guard
  // must not keep the action's own ticks and sysop keys away. The guards' scopes put the
  // old values back as the program ends.
  events.tickRunning = false;
  events.sysopKeyRunning = false;
  events.betweenStepsRunning = false;
  if (events.returnToBbs) events.returnToBbs();
  throw ProgramEnd{0};
}

bool ReturningToBbs(const DoorContext& ctx) {
  return ctx.events.returningToBbs;
}

bool WaitsEndAtOnce(const DoorContext& ctx) {
  return ctx.events.waitsEndAtOnce;
}

bool KeyWaitsEndAtOnce(const DoorContext& ctx) {
  return ctx.events.waitsEndAtOnce || ctx.events.limitReached;
}

void SetCallLimits(DoorContext& ctx, int idleMinutes, bool timeLimit) {
  EventState& events = ctx.events;
  events.idleLimitMs = std::max(idleMinutes, 0) * kMsPerMinute;
  events.timeLimit = timeLimit;
  events.lastKeyMs = ctx.clock.MonotonicMs();
}

void NoteKeyPressed(DoorContext& ctx) {
  EventState& events = ctx.events;
  if (events.idleLimitMs <= 0) return;  // no idle limit: no clock to read at every key
  events.lastKeyMs = ctx.clock.MonotonicMs();
  if (!events.idleWarned) return;
  events.idleWarned = false;
  if (!events.limitReached) ShowLimitNotice(ctx, events.timeWarned ? kTimeWarning : "");
}

int64_t IdleDeadline(const DoorContext& ctx) {
  const EventState& events = ctx.events;
  if (events.idleLimitMs <= 0 || events.limitReached) return -1;
  const int64_t end = events.lastKeyMs + events.idleLimitMs;
  return events.idleWarned ? end : end - std::min(kLimitWarningMs, events.idleLimitMs);
}

namespace {

// A limit has run out: its warning goes, and the call leaves as the sysop's F1 makes it
// leave (the hand recorded, the scoreboard, the farewell), with no key wait on the way.
void EndCallForALimit(DoorContext& ctx) {
  ctx.events.limitReached = true;
  ShowLimitNotice(ctx, "");
  RunReturnToBbs(ctx);  // returns only while the action already runs (after F1)
}

}  // namespace

bool EndCallIfIdle(DoorContext& ctx) {
  EventState& events = ctx.events;
  if (events.limitReached) return true;
  if (events.idleLimitMs <= 0) return false;
  const int64_t now = ctx.clock.MonotonicMs();
  if (now >= events.lastKeyMs + events.idleLimitMs) {
    EndCallForALimit(ctx);
    return true;
  }
  if (!events.idleWarned && now >= IdleDeadline(ctx)) {
    events.idleWarned = true;
    ShowLimitNotice(ctx, kIdleWarning);
  }
  return false;
}

namespace {

// The time limit is watched in a key wait where no tick runs: the rows rest (the title,
// the instructions) or are held (a line being typed).
bool TimeLimitCountsInWait(const DoorContext& ctx, bool ticksRun) {
  const EventState& events = ctx.events;
  return events.timeLimit && !events.limitReached && events.installed &&
         !(ticksRun && TickMayRun(events));
}

}  // namespace

int64_t LimitsDeadline(const DoorContext& ctx, bool ticksRun) {
  const int64_t idle = IdleDeadline(ctx);
  if (!TimeLimitCountsInWait(ctx, ticksRun)) return idle;
  return EarlierDeadline(idle, ctx.events.nextTickMs);
}

bool EndCallIfALimitIsReached(DoorContext& ctx, bool ticksRun) {
  if (EndCallIfIdle(ctx)) return true;
  // A tick that falls due where no tick runs still counts the minutes: it draws nothing
  // (but the warning), and ends the call at 0 as a tick does.
  if (TimeLimitCountsInWait(ctx, ticksRun) && TakeDueTick(ctx)) {
    CountStatusTick(ctx);
    EndCallIfTimeIsUp(ctx);
  }
  return ctx.events.limitReached;
}

void EndCallIfTimeIsUp(DoorContext& ctx) {
  EventState& events = ctx.events;
  if (!events.timeLimit || events.limitReached) return;
  if (ctx.TimeLeft <= 0) {
    EndCallForALimit(ctx);
    return;
  }
  const bool warn = ctx.TimeLeft <= 1;  // F2 may take the warning away again
  if (warn == events.timeWarned) return;
  events.timeWarned = warn;
  if (!events.idleWarned) ShowLimitNotice(ctx, warn ? kTimeWarning : "");
}

void WaitStep(DoorContext& ctx, int64_t deadlineMs, WaitKind kind, bool ticksRun) {
  ReleaseTimeSlice(ctx, ticksRun ? EarlierDeadline(deadlineMs, TickDeadline(ctx)) : deadlineMs,
                   kind);
  if (ticksRun) ServiceDueTick(ctx);
}

void WaitMilliseconds(DoorContext& ctx, int milliseconds) {
  const int64_t deadline = ctx.clock.MonotonicMs() + std::max(milliseconds, 0);
  for (;;) {
    ServiceLocalKeys(ctx);
    if (EndCallIfCallerGone(ctx)) return;
    if (ctx.clock.MonotonicMs() >= deadline) return;
    WaitStep(ctx, deadline, WaitKind::Pause, false);
  }
}

void PlayTones(DoorContext& ctx, const std::vector<ToneEvent>& tones) {
  if (tones.empty()) return;
  ctx.Speaker().Submit(tones);
  if (!ctx.music.foreground) return;
  const double milliseconds = std::min(std::round(TotalSeconds(tones) * 1000.0), double{INT_MAX});
  if (milliseconds >= 1) WaitMilliseconds(ctx, static_cast<int>(milliseconds));
}

}  // namespace door

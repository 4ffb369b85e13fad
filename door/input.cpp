#include "door/input.h"

#include <algorithm>
#include <optional>

#include "door/context.h"
#include "door/output.h"
#include "door/status.h"

namespace door {
namespace {

constexpr char kBackspace = 8;
constexpr char kDelete = 127;  // what most current terminals send for Backspace
constexpr char kEnter = '\r';

// Ends the wait window of GetKey or Pause: from now on a tick that falls due is held
// until the next GetKey or Pause begins.
void HoldTicks(DoorContext& ctx) {
  ctx.status.held = true;
  ctx.status.firstWaitReturned = true;
}

// The monotonic time the next tick falls due, when ticks may run in this wait; else -1.
int64_t TickDeadline(const DoorContext& ctx) {
  const StatusState& status = ctx.status;
  if (!status.installed || status.stopped || status.held) return -1;
  return status.nextTickMs;
}

int64_t EarlierDeadline(int64_t a, int64_t b) {
  if (a == -1) return b;
  if (b == -1) return a;
  return std::min(a, b);
}

// The next local key for input: the keys kept between steps first, then the keyboard.
// Sysop keys are acted on here and never returned. Empty when no key is waiting.
LocalKey TakeLocalKey(DoorContext& ctx) {
  for (;;) {
    LocalKey key;
    if (!ctx.pendingLocalKeys.empty()) {
      key = std::move(ctx.pendingLocalKeys.front());
      ctx.pendingLocalKeys.pop_front();
    } else {
      key = ctx.console.ReadKey();
    }
    if (key.empty() || !HandleSysopKey(ctx, key)) return key;
  }
}

// Runs the return-to-BBS action once the caller is gone. Returns true when the wait
// must end at once (the action is running, so every wait leaves its screen).
bool LeaveWhenCallerGone(DoorContext& ctx) {
  if (ctx.returnToBbsRunning) return true;
  if (!ctx.CallerGone()) return false;
  if (ctx.Link().IsOpen()) ctx.Link().ComClose();
  RunReturnToBbs(ctx);  // returns only while the action already runs
  return true;
}

// Waits for one key from either keyboard, the local one first. A local key may be a
// two-character code. With `ticksRun` a due status tick is serviced while waiting.
// Returns nothing when the wait must end at once because the return-to-BBS action runs.
std::optional<std::string> WaitForKey(DoorContext& ctx, bool ticksRun) {
  for (;;) {
    if (ctx.returnToBbsRunning) return std::nullopt;
    LocalKey local = TakeLocalKey(ctx);
    if (!local.empty()) return local;
    if (ctx.returnToBbsRunning || LeaveWhenCallerGone(ctx)) return std::nullopt;
    CallerLink& link = ctx.Link();
    if (link.ComCharsWaiting()) {
      const int byte = link.ComReadChar();
      if (byte >= 0) return std::string(1, static_cast<char>(byte));
    }
    ReleaseTimeSlice(ctx, ticksRun ? TickDeadline(ctx) : -1, WaitKind::Key);
    if (ticksRun) ServiceDueTick(ctx);
  }
}

bool IsValidKey(const DoorContext& ctx, const std::string& key) {
  return key.size() == 1 && ctx.ValidKeys.find(key[0]) != std::string::npos;
}

// The clock's seconds since midnight rounded to a whole number (86400 just before
// midnight, as the rounding gives).
int64_t RoundedSeconds(const Clock& clock) {
  return (MillisecondsSinceMidnight(clock.Now()) + 500) / 1000;
}

// Milliseconds until RoundedSeconds changes next (at most one second).
int64_t MsUntilSecondChanges(const Clock& clock) {
  const int64_t ms = MillisecondsSinceMidnight(clock.Now());
  const int64_t rounded = (ms + 500) / 1000;
  const int64_t next = std::min<int64_t>((rounded + 1) * 1000 - 500, 86'400'000);
  return std::clamp<int64_t>(next - ms, 1, 1000);
}

}  // namespace

std::string LeavingKey(const DoorContext& ctx) {
  for (char key : {'N', 'n', kEnter}) {
    if (ctx.ValidKeys.find(key) != std::string::npos) return std::string(1, key);
  }
  if (!ctx.ValidKeys.empty()) return ctx.ValidKeys.substr(0, 1);
  return std::string(1, kEnter);
}

std::string GetKey(DoorContext& ctx) {
  if (ctx.returnToBbsRunning) return LeavingKey(ctx);
  ctx.status.held = false;
  ServiceDueTick(ctx);  // a tick held since the last wait runs now
  for (;;) {
    ctx.Link().ComFlushInput();
    std::optional<std::string> key = WaitForKey(ctx, true);
    if (!key) {
      HoldTicks(ctx);
      return LeavingKey(ctx);
    }
    if (IsValidKey(ctx, *key)) {
      HoldTicks(ctx);
      return *key;
    }
  }
}

void InputLine(DoorContext& ctx, int row, int col, int promptFg, int promptBg, int inputFg,
               int inputBg, int maxLen) {
  if (ctx.returnToBbsRunning) {
    ctx.EditText.clear();
    return;
  }
  ctx.Link().ComFlushInput();
  const std::string prompt = ctx.EditText;
  PrintAt(ctx, prompt, promptFg, promptBg, row, col);
  int column = col + VisibleLength(prompt);
  std::string field;
  ctx.EditText.clear();
  for (;;) {
    std::optional<std::string> key = WaitForKey(ctx, false);
    if (!key) {
      ctx.EditText.clear();  // the answer that leaves the screen
      return;
    }
    if (key->size() != 1) continue;  // function and cursor keys
    const char c = (*key)[0];
    if (c == kBackspace || c == kDelete) {
      if (!field.empty()) {
        field.pop_back();
        --column;
        PrintAt(ctx, " ", inputFg, inputBg, row, column);
      }
    } else if (c == kEnter) {
      ctx.EditText = field;
      return;
    } else if (IsValidKey(ctx, *key)) {
      if (static_cast<int>(field.size()) < maxLen) {
        field += c;
        PrintAt(ctx, *key, inputFg, inputBg, row, column);
        ++column;
      } else if (!field.empty()) {
        field.back() = c;  // a full field: the key replaces the last character
        PrintAt(ctx, *key, inputFg, inputBg, row, column - 1);
      }
    }
  }
}

void Pause(DoorContext& ctx, int seconds) {
  if (ctx.returnToBbsRunning) return;
  ctx.status.held = false;
  ServiceDueTick(ctx);
  int64_t noted = RoundedSeconds(ctx.clock);
  int left = seconds;
  for (;;) {
    const int64_t now = RoundedSeconds(ctx.clock);
    if (now != noted) {
      --left;
      noted = now;
    }
    if (left <= 0) break;
    ServiceLocalKeys(ctx);
    if (LeaveWhenCallerGone(ctx)) break;
    const int64_t secondDeadline = ctx.clock.MonotonicMs() + MsUntilSecondChanges(ctx.clock);
    ReleaseTimeSlice(ctx, EarlierDeadline(secondDeadline, TickDeadline(ctx)), WaitKind::Pause);
    ServiceDueTick(ctx);
  }
  HoldTicks(ctx);
}

void ShortWait(DoorContext& ctx, int milliseconds) {
  const int64_t deadline = ctx.clock.MonotonicMs() + std::max(milliseconds, 0);
  for (;;) {
    ServiceLocalKeys(ctx);
    if (LeaveWhenCallerGone(ctx)) return;
    if (ctx.clock.MonotonicMs() >= deadline) return;
    ReleaseTimeSlice(ctx, deadline, WaitKind::Pause);
  }
}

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

}  // namespace door

#include "door/runtime/input.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/output.h"
#include "door/runtime/screen_write.h"

namespace door {
namespace {

constexpr char kBackspace = 8;
constexpr char kDelete = 127;  // what most current terminals send for Backspace
constexpr char kEnter = '\r';

// Waits for one key from either keyboard, the local one first. A local key may be a
// two-character code. With `ticksRun` a due status tick is serviced while waiting.
// Returns nothing when the wait must end at once: the caller is gone, or a limit of the
// call has run out (the limits are watched here).
std::optional<std::string> WaitForKey(DoorContext& ctx, bool ticksRun) {
  for (;;) {
    if (KeyWaitsEndAtOnce(ctx)) return std::nullopt;
    // A call from a board has no local keyboard: nothing kept, nothing to read.
    if (!ctx.events.pendingLocalKeys.empty() || ctx.console.HasKeyboard()) {
      LocalKey local = TakeLocalKey(ctx);
      if (!local.empty()) return local;
    }
    if (EndCallIfCallerGone(ctx)) return std::nullopt;
    CallerLink& link = ctx.Link();
    if (link.ComCharsWaiting()) {
      const int byte = link.ComReadChar();
      if (byte >= 0) {
        NoteKeyPressed(ctx);
        return std::string(1, static_cast<char>(byte));
      }
    }
    if (EndCallIfALimitIsReached(ctx, ticksRun)) return std::nullopt;
    WaitStep(ctx, LimitsDeadline(ctx, ticksRun), WaitKind::Key, ticksRun);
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
  if (KeyWaitsEndAtOnce(ctx)) return LeavingKey(ctx);
  TickWindow window(ctx);
  for (;;) {
    ctx.Link().ComFlushInput();
    std::optional<std::string> key = WaitForKey(ctx, true);
    if (!key) return LeavingKey(ctx);
    if (IsValidKey(ctx, *key)) return std::move(*key);
  }
}

void InputLine(DoorContext& ctx, int row, int col, int promptFg, int promptBg, int inputFg,
               int inputBg, int maxLen) {
  if (KeyWaitsEndAtOnce(ctx)) {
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
        PutCallerCursorAt(ctx, row, column);  // where the next character goes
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
  if (WaitsEndAtOnce(ctx)) return;
  TickWindow window(ctx);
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
    if (EndCallIfCallerGone(ctx)) break;
    const int64_t secondDeadline = ctx.clock.MonotonicMs() + MsUntilSecondChanges(ctx.clock);
    WaitStep(ctx, secondDeadline, WaitKind::Pause, true);
  }
}

}  // namespace door

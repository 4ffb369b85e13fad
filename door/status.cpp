#include "door/status.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "door/context.h"
#include "door/dropfile.h"
#include "door/errors.h"
#include "door/file_ops.h"
#include "door/output.h"
#include "door/sound.h"
#include "door/util.h"

namespace door {
namespace {

constexpr int kStatusFg = 15;
constexpr int kStatusBg = 1;
constexpr int kHintFg = 10;
constexpr int kHintRow = 24;
constexpr int kHintCol = 29;
constexpr size_t kHintWidth = 36;
constexpr int kCaptionRow = 25;
constexpr int kCaptionCol = 62;
constexpr int kTimeLeftRow = 24;
constexpr int kLastStatusCol = 79;
constexpr int64_t kTickPeriodMs = StatusState::kTickPeriod * 1000;
constexpr size_t kMaxHints = 100;
constexpr size_t kMaxHintLineLength = 1000;  // longer lines are cut (they are never shown)
constexpr int kMinutesPerTimeKey = 5;

// Sets a flag for the lifetime of the object, so a handler cannot start inside itself.
class Guard {
 public:
  explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
  ~Guard() { flag_ = false; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  bool& flag_;
};

// Minutes are for display only: they never wrap, however long the sysop keeps adding.
int AddMinutes(int minutes, int change) {
  const int64_t sum = static_cast<int64_t>(minutes) + change;
  return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

// "  Time Left:" and the minutes, a leading blank when not negative.
std::string TimeLeftText(int minutes) {
  return std::string("  Time Left:") + (minutes >= 0 ? " " : "") + NumberText(minutes);
}

void PrintTimeLeft(DoorContext& ctx) {
  const std::string text = TimeLeftText(ctx.TimeLeft);
  PrintAt(ctx, text, kStatusFg, kStatusBg, kTimeLeftRow,
          kLastStatusCol + 1 - static_cast<int>(text.size()));
}

// Appends a note about a hint that cannot be shown; the hint stays off the screen.
void LogUnshownHint(DoorContext& ctx, const std::string& reason, const std::string& hint) {
  const std::string note = reason + "\r\n" + hint + "\r\n" + std::string(40, '=') + "\r\n";
  try {
    AppendToFile("ERROR.LOG", note);
  } catch (const DoorError&) {
    ctx.EditText = "ERROR.LOG";  // only now: a line being typed may be using it
    throw;
  }
}

// A hint is shown when it fits the area (markers included) and its colour codes are all
// in the code table. One bad line in the sysop's file must not end every caller's game.
void ShowNextHint(DoorContext& ctx) {
  StatusState& status = ctx.status;
  const int count = static_cast<int>(status.hints.size());
  if (count == 0) return;
  ++status.hintIndex;
  if (status.hintIndex > count || status.hintIndex < 1) status.hintIndex = 1;
  status.hintShown = true;
  const std::string& hint = status.hints[status.hintIndex - 1];
  if (hint.size() > kHintWidth) {
    LogUnshownHint(ctx, "line too long in StatHint file", hint);
    return;
  }
  try {
    SplitMarkup(hint, kHintFg, kStatusBg);
  } catch (const DoorError&) {
    LogUnshownHint(ctx, "bad colour code in StatHint file", hint);
    return;
  }
  PrintAt(ctx, hint, kHintFg, kStatusBg, kHintRow, kHintCol);
}

void ToggleLocalMusic(DoorContext& ctx) {
  if (TextNumber(ctx.LocalMusic) == 1) {
    ctx.LocalMusic = "0    ";
    SoundTone(ctx, 500, 1);  // falling: music off
    SoundTone(ctx, 200, 2);
  } else {
    ctx.LocalMusic = "1    ";
    SoundTone(ctx, 800, 2);  // rising: music on
    SoundTone(ctx, 1200, 1);
  }
}

}  // namespace

const std::string& SysopCaption(int counter) {
  static const std::array<std::string, 4> captions = {
      "[F1] Return to BBS",
      "      [F2] Time Up",
      "    [F3] Time Down",
      "  [F4] Local Music",
  };
  const int index = ((counter - 1) % 4 + 4) % 4;
  return captions[index];
}

void InstallStatusTick(DoorContext& ctx) {
  ctx.status.installed = true;
  ctx.status.nextTickMs = ctx.clock.MonotonicMs() + kTickPeriodMs;
}

void LoadHints(DoorContext& ctx, const std::string& path) {
  ctx.status.hints.clear();
  ctx.EditText = path;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return;  // no hint file: no hints
    RaiseErrno(errno, path);
  }
  // Read like every data file: a regular file only (a link, a pipe or a device in its
  // place is an error, never a wait), bounded in lines, line length and bytes.
  ctx.status.hints = ReadDataFileLines(path, kMaxHints, kMaxHintLineLength);
}

void ServiceStatusTick(DoorContext& ctx) {
  StatusState& status = ctx.status;
  if (status.tickRunning) return;
  Guard running(status.tickRunning);
  if (ctx.CallerGone()) {
    if (ctx.Link().IsOpen()) ctx.Link().ComClose();
    RunReturnToBbs(ctx);  // this tick does nothing else
    return;
  }
  status.secondsCounter += StatusState::kTickPeriod;
  if (status.secondsCounter > 59) {
    ctx.TimeLeft = AddMinutes(ctx.TimeLeft, -1);
    status.secondsCounter = 0;
  }
  PrintTimeLeft(ctx);
  ++status.captionCounter;
  PrintLocal(ctx, SysopCaption(status.captionCounter), kStatusFg, kStatusBg, kCaptionRow,
             kCaptionCol);
  if (status.captionCounter >= 4) status.captionCounter = 0;
  if (status.hintShown) {
    PrintAt(ctx, std::string(kHintWidth, ' '), kStatusFg, kStatusBg, kHintRow, kHintCol);
    status.hintShown = false;
  }
  if (status.secondsCounter % 72 == 0) ShowNextHint(ctx);
}

void ServiceDueTick(DoorContext& ctx) {
  StatusState& status = ctx.status;
  if (!status.installed || status.stopped || status.held || status.tickRunning) return;
  if (ctx.returnToBbsRunning) return;
  const int64_t now = ctx.clock.MonotonicMs();
  if (now < status.nextTickMs) return;
  // The timer keeps its own beat: ticks missed while held collapse into this one.
  const int64_t missed = (now - status.nextTickMs) / kTickPeriodMs;
  status.nextTickMs += (missed + 1) * kTickPeriodMs;
  ServiceStatusTick(ctx);
}

bool HandleSysopKey(DoorContext& ctx, const std::string& key) {
  const bool f1 = key == kKeyF1;
  const bool timeUp = key == kKeyF2;
  const bool timeDown = key == kKeyF3;
  const bool music = key == kKeyF4;
  if (!f1 && !timeUp && !timeDown && !music) return false;
  if (!ctx.status.installed) return true;  // no traps yet: the key means nothing
  if (f1) {
    RunReturnToBbs(ctx);  // ignored while the action runs
    return true;
  }
  if (ctx.status.sysopKeyRunning) return true;
  Guard running(ctx.status.sysopKeyRunning);
  if (timeUp) {
    ctx.TimeLeft = AddMinutes(ctx.TimeLeft, kMinutesPerTimeKey);
  } else if (timeDown) {
    ctx.TimeLeft = AddMinutes(ctx.TimeLeft, -kMinutesPerTimeKey);
  } else {
    ToggleLocalMusic(ctx);
  }
  return true;
}

void RunReturnToBbs(DoorContext& ctx) {
  if (ctx.returnToBbsRunning) return;
  ctx.returnToBbsRunning = true;
  if (ctx.returnToBbs) ctx.returnToBbs();
  throw ProgramEnd{0};
}

void ServiceLocalKeys(DoorContext& ctx) {
  for (;;) {
    LocalKey key = ctx.console.ReadKey();
    if (key.empty()) return;
    if (HandleSysopKey(ctx, key)) continue;
    if (ctx.pendingLocalKeys.size() < kPendingLocalKeysLimit) {
      ctx.pendingLocalKeys.push_back(std::move(key));
    }
  }
}

void ServiceBetweenSteps(DoorContext& ctx) {
  if (ctx.status.betweenStepsRunning) return;
  Guard running(ctx.status.betweenStepsRunning);
  ServiceLocalKeys(ctx);
  ServiceDueTick(ctx);
}

}  // namespace door

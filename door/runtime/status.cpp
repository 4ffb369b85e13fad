#include "door/runtime/status.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "door/core/colours.h"
#include "door/core/error_numbers.h"
#include "door/core/markup.h"
#include "door/core/util.h"
#include "door/files/file_facts.h"
#include "door/files/file_ops.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/screen_write.h"

namespace door {
namespace {

constexpr int kStatusFg = kWhite;
constexpr int kStatusBg = kBlue;
constexpr int kHintFg = kLightGreen;
constexpr int kNoticeFg = kYellow;
constexpr int kHintRow = 24;
constexpr int kHintCol = 29;
constexpr size_t kHintWidth = 36;
constexpr int kUserRow = 24;
constexpr int kUserCol = 2;
constexpr size_t kUserNameWidth = 20;
constexpr int kIdentificationRow = 25;
constexpr int kIdentificationCol = 2;
constexpr int kCaptionRow = 25;
constexpr int kCaptionCol = 62;
constexpr int kTimeLeftRow = 24;
constexpr int kLastStatusCol = 79;
constexpr size_t kMaxHints = 100;
constexpr size_t kMaxHintLineLength = 1000;  // longer lines are cut (they are never shown)
constexpr int kMinutesPerTimeKey = 5;

// Minutes are for display only: they never wrap, however long the sysop keeps adding.
int AddMinutes(int minutes, int change) {
  const int64_t sum = static_cast<int64_t>(minutes) + change;
  return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

// "  Time Left:" and the minutes, a leading blank when not negative.
std::string TimeLeftText(int minutes) {
  return std::string("  Time Left:") + (minutes >= 0 ? " " : "") + NumberText(minutes);
}

// "User: " and the caller's name in 20 columns, a control character as '?' (as
// WithoutControlCharacters shows it); built in place at every clear of the screen.
struct UserRowText {
  static constexpr std::string_view kLabel = "User: ";
  std::array<char, kLabel.size() + kUserNameWidth> chars{};
  std::string_view View() const { return {chars.data(), chars.size()}; }
};

UserRowText UserText(std::string_view name) {
  UserRowText text;
  std::copy(UserRowText::kLabel.begin(), UserRowText::kLabel.end(), text.chars.begin());
  for (size_t i = 0; i < kUserNameWidth; ++i) {
    const auto code = i < name.size() ? static_cast<unsigned char>(name[i]) : ' ';
    text.chars[UserRowText::kLabel.size() + i] =
        code < 32 || code == 127 ? '?' : static_cast<char>(code);
  }
  return text;
}

void DrawTimeLeft(DoorContext& ctx, const std::string& text) {
  WriteAt(ctx, text, kStatusFg, kStatusBg, kTimeLeftRow,
          kLastStatusCol + 1 - static_cast<int>(text.size()));
}

// Appends a note about a hint that cannot be shown; the hint stays off the screen. The
// log gets it as text, as the screen would.
void LogUnshownHint(const std::string& reason, const std::string& hint) {
  const std::string note =
      reason + "\r\n" + WithoutControlCharacters(hint) + "\r\n" + std::string(40, '=') + "\r\n";
  try {
    AppendToFile("ERROR.LOG", note);
  } catch (const DoorError& error) {
    // The error names the log (a line being typed holds the context's EditText).
    if (!error.EditText().empty()) throw;
    throw DoorError(error.Number(), error.Detail(), "ERROR.LOG", error.Errno());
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
    LogUnshownHint("line too long in StatHint file", hint);
    return;
  }
  try {
    SplitMarkup(hint, kHintFg, kStatusBg);
  } catch (const DoorError&) {
    LogUnshownHint("bad colour code in StatHint file", hint);
    return;
  }
  // Shown as text, as names are: a control byte in the sysop's file (an escape sequence
  // that would set the caller's window title or clipboard, say) shows as '?' and never
  // reaches a caller; the colour markers are printable and still work.
  WriteAt(ctx, WithoutControlCharacters(hint), kHintFg, kStatusBg, kHintRow, kHintCol);
}

// The warning of the call's limits in the hint area, or the area blank.
void DrawNotice(DoorContext& ctx) {
  std::string shown = ctx.status.notice;
  shown.resize(kHintWidth, ' ');
  WriteLiteral(ctx, shown, kNoticeFg, kStatusBg, kHintRow, kHintCol);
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

void LoadHints(DoorContext& ctx, const std::string& path) {
  ctx.status.hints.clear();
  ctx.EditText = path;
  if (const int error = PathLookError(path); error != 0) {
    if (error == ENOENT) return;  // no hint file: no hints
    RaiseErrno(error, path);
  }
  // Read like every data file: a regular file only (a link, a pipe or a device in its
  // place is an error, never a wait), bounded in lines, line length and bytes.
  ctx.status.hints = ReadDataFileLines(path, kMaxHints, kMaxHintLineLength);
}

void StartStatusRows(DoorContext& ctx, Random& random) {
  ctx.status.captionCounter = 0;
  LoadHints(ctx);
  ctx.status.hintIndex = RandomRange(random, 1, static_cast<int>(ctx.status.hints.size()));
}

void DrawStatusRows(DoorContext& ctx) {
  static const std::string blankRow(ScreenImage::kCols, ' ');
  PrintLocal(ctx, blankRow, kStatusFg, kStatusBg, kCaptionRow, 1);
  PrintLocal(ctx, kLibraryIdentification, kStatusFg, kStatusBg, kIdentificationRow,
             kIdentificationCol);
  PrintLocal(ctx, SysopCaption(1), kStatusFg, kStatusBg, kCaptionRow, kCaptionCol);
  PrintLocal(ctx, blankRow, kStatusFg, kStatusBg, kUserRow, 1);
  PrintLocal(ctx, UserText(ctx.UserName).View(), kStatusFg, kStatusBg, kUserRow, kUserCol);
  DrawTimeLeft(ctx, TimeLeftText(ctx.TimeLeft));
  if (!ctx.status.notice.empty()) DrawNotice(ctx);  // it stays until its cause goes
}

void CountStatusTick(DoorContext& ctx) {
  StatusState& status = ctx.status;
  status.secondsCounter += StatusState::kTickPeriod;
  if (status.secondsCounter > 59) {
    ctx.TimeLeft = AddMinutes(ctx.TimeLeft, -1);
    status.secondsCounter = 0;
  }
}

void AdvanceStatusTick(DoorContext& ctx) {
  StatusState& status = ctx.status;
  CountStatusTick(ctx);
  status.due.timeLeftText = TimeLeftText(ctx.TimeLeft);
  status.due.rows = true;
}

void DrawDueStatusRows(DoorContext& ctx) {
  StatusState& status = ctx.status;
  if (!status.due.rows) return;
  status.due.rows = false;
  CallerCursorKept cursor(ctx);  // the caller's cursor goes back where the game left it
  DrawTimeLeft(ctx, status.due.timeLeftText);
  ++status.captionCounter;
  PrintLocal(ctx, SysopCaption(status.captionCounter), kStatusFg, kStatusBg, kCaptionRow,
             kCaptionCol);
  if (status.captionCounter >= 4) status.captionCounter = 0;
  if (!status.notice.empty()) return;  // the warning keeps the hint area
  if (status.hintShown) {
    WriteAt(ctx, std::string(kHintWidth, ' '), kStatusFg, kStatusBg, kHintRow, kHintCol);
    status.hintShown = false;
  }
  if (status.secondsCounter % 72 == 0) ShowNextHint(ctx);
}

void ShowLimitNotice(DoorContext& ctx, const std::string& text) {
  StatusState& status = ctx.status;
  if (text == status.notice) return;
  CallerCursorKept cursor(ctx);
  status.notice = text.substr(0, std::min(text.size(), kHintWidth));
  DrawNotice(ctx);
  status.hintShown = false;
}

void TimeUp(DoorContext& ctx) {
  ctx.TimeLeft = AddMinutes(ctx.TimeLeft, kMinutesPerTimeKey);
}

void TimeDown(DoorContext& ctx) {
  ctx.TimeLeft = AddMinutes(ctx.TimeLeft, -kMinutesPerTimeKey);
}

std::vector<ToneEvent> ToggleLocalMusic(DoorContext& ctx) {
  if (TextNumber(ctx.LocalMusic) == 1) {
    ctx.LocalMusic = "0    ";
    return {ToneForTicks(500, 1), ToneForTicks(200, 2)};  // falling: music off
  }
  ctx.LocalMusic = "1    ";
  return {ToneForTicks(800, 2), ToneForTicks(1200, 1)};  // rising: music on
}

}  // namespace door

#include "door/runtime/terminal_probe.h"

#include <optional>
#include <string>

#include "door/core/caller_keys.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/screen_write.h"

namespace door {
namespace {

// "CTerm" in decimal character codes.
constexpr std::string_view kCtermAnswer = "=67;84;101;114;109";

}  // namespace

CallerCharset CharsetFromProbeColumn(int col) {
  // One cell for the two bytes: the terminal decoded them as one UTF-8 character.
  return col == 2 ? CallerCharset::Utf8 : CallerCharset::Cp437;
}

bool IsCtermAnswer(std::string_view parameters) {
  if (!parameters.starts_with(kCtermAnswer)) return false;
  return parameters.size() == kCtermAnswer.size() || parameters[kCtermAnswer.size()] == ';';
}

TerminalAnswers ProbeCallerTerminal(DoorContext& ctx) {
  TerminalAnswers answers;
  CallerLink& link = ctx.Link();
  CallerKeyReader* keys = link.Keys();
  if (keys == nullptr) return answers;
  keys->ForgetAnswers();  // only answers to this probe count
  std::string probe(kCharsetProbe);
  probe += kAttributesAndSizeProbe;
  SendUnfollowed(ctx, probe);
  const int64_t deadline = ctx.clock.MonotonicMs() + kProbeAnswerMs;
  std::optional<CursorReport> charsetReport;
  std::optional<CursorReport> sizeReport;
  std::optional<std::string> attributes;
  for (;;) {
    ServiceLocalKeys(ctx);
    link.ComCharsWaiting();  // reads what has come, through the key reader
    if (!attributes) attributes = keys->TakeDeviceAttributes();
    if (!charsetReport) charsetReport = keys->TakeCursorReport();
    if (charsetReport && !sizeReport) sizeReport = keys->TakeCursorReport();
    // The size is the last answer: the others came before it.
    if (sizeReport || !link.IsOpen() || IsCallerGone(ctx)) break;
    if (ctx.clock.MonotonicMs() >= deadline) break;
    // A key wait: the answer is what the caller's side sends.
    WaitStep(ctx, deadline, WaitKind::Key, /*ticksRun=*/false);
  }
  SendUnfollowed(ctx, kCharsetProbeErase);
  if (charsetReport) answers.charset = CharsetFromProbeColumn(charsetReport->col);
  answers.cterm = attributes && IsCtermAnswer(*attributes);
  if (sizeReport && sizeReport->row > 0 && sizeReport->col > 0) {
    answers.rows = sizeReport->row;
    answers.columns = sizeReport->col;
  }
  return answers;
}

std::string SmallScreenNotice(int columns, int rows) {
  return "\x1b[0m\x1b[2J\x1b[1;1HYour screen is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ".\x1b[2;1HThis game is drawn for " +
         std::to_string(kPictureColumns) + " x " + std::to_string(kPictureRows) +
         ",\x1b[3;1Hso part of it will not show.\x1b[4;1HPress any key to play on.";
}

void TellOfSmallScreen(DoorContext& ctx, int columns, int rows) {
  CallerLink& link = ctx.Link();
  SendUnfollowed(ctx, SmallScreenNotice(columns, rows));
  const int64_t deadline = ctx.clock.MonotonicMs() + kSmallScreenNoticeMs;
  for (;;) {
    ServiceLocalKeys(ctx);
    if (link.ComCharsWaiting() && link.ComReadChar() >= 0) break;
    if (!link.IsOpen() || IsCallerGone(ctx)) break;
    if (ctx.clock.MonotonicMs() >= deadline) break;
    WaitStep(ctx, deadline, WaitKind::Key, /*ticksRun=*/false);
  }
  link.ComFlushInput();
}

}  // namespace door

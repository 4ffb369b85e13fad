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

// Whether a report after the character set's answers the size question. The first answer
// to each question counts: a copy of the character set's report is a stale one (a relay
// that passes it twice; the cursor sent 255 rows down is never on row 1), and once the
// terminal has answered the device attributes question, only a report after that answer
// answers the question asked after it.
bool AnswersTheSizeQuestion(const CursorReport& report, const CursorReport& charsetReport,
                            bool attributesAnswered) {
  if (report.row == charsetReport.row && report.col == charsetReport.col) return false;
  return !attributesAnswered || report.afterAttributes;
}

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
    while (charsetReport && !sizeReport) {
      const std::optional<CursorReport> report = keys->TakeCursorReport();
      if (!report) break;
      if (AnswersTheSizeQuestion(*report, *charsetReport, attributes.has_value())) {
        sizeReport = report;
      }
    }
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

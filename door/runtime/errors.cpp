// The log and the fatal path of the one error handler.
#include "door/runtime/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "door/core/util.h"
#include "door/files/file_ops.h"
#include "door/ports/clock.h"
#include "door/runtime/close_door.h"
#include "door/runtime/context.h"
#include "door/runtime/sysop_notice.h"

namespace door {
namespace {

constexpr int kFatalStatus = 1;
constexpr int kDrainOnFatalMs = 1000;

// A logged text stays on its one line: control characters become '?'.
std::string OneLine(std::string_view text) {
  return ReplaceControlCharacters(text, '?');
}

}  // namespace

std::string ErrorLogRecord(const DoorContext& ctx, int number) {
  const WallTime now = ctx.clock.Now();
  const std::string lines[] = {
      DateText(now),
      TimeText(now),
      " " + NumberText(number) + " " + " - " + ErrorMessage(number),
      OneLine(ctx.EditText),
      OneLine(LeftJustify(ctx.UserName, 20)),
      "Command Line: " + OneLine(ctx.CommandLine),
      "",
      std::string(60, '=') + " ",
  };
  std::string record;
  for (const auto& line : lines) record += line + "\r\n";
  return record;
}

bool AppendErrorLog(const std::string& text, std::string* why) {
  try {
    AppendToFile("ERROR.LOG", text);
    return true;
  } catch (const DoorError& error) {
    if (why) *why = error.Reason();
  } catch (const std::exception& error) {
    if (why) *why = error.what();
  }
  return false;
}

void FatalError(DoorContext& ctx, int number) {
  // Nothing in here is handled again: each step that fails is skipped, and the
  // program ends all the same.
  std::string record;
  std::string logFailure;
  try {
    record = ErrorLogRecord(ctx, number);
    if (!AppendErrorLog(record, &logFailure) && logFailure.empty()) logFailure = "ERROR.LOG";
  } catch (...) {
    if (logFailure.empty()) logFailure = "the record could not be made";
  }
  CloseDoor(ctx, kDrainOnFatalMs);
  // After the terminal is given back, so the words stay readable.
  TellSysopOfFatalError(ctx, number, record, logFailure);
  throw ProgramEnd{kFatalStatus};
}

}  // namespace door

// Numbered errors, the lock retry and the fatal path of the one error handler.
#include "door/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "door/clock.h"
#include "door/context.h"
#include "door/file_ops.h"
#include "door/input.h"
#include "door/output.h"
#include "door/program.h"
#include "door/sysop_notice.h"
#include "door/util.h"

namespace door {
namespace {

struct NumberedMessage {
  int number;
  std::string_view message;
};

constexpr NumberedMessage kMessages[] = {
    {5, "Illegal Function Call."},
    {6, "Overflow."},
    {7, "Out of Memory."},
    {9, "Subscript out of range."},
    {10, "Duplicate Definition"},
    {52, "Bad File Name or Number"},
    {53, "File not found."},
    {55, "File Already Open."},
    {61, "Disk Full."},
    {62, "Input past end."},
    {64, "Bad file name."},
    {70, "Permission Denied."},
    {71, "Disk Not Ready."},
    {75, "Path / File Access error."},
};
constexpr std::string_view kUnexpected = "An unexpected FATAL error has occurred.";

struct ErrnoNumber {
  int err;
  int number;
};

// Which Linux failure becomes which of the handler's numbers. A lock that cannot be had
// (EAGAIN, EACCES from a lock call, EDEADLK) is 70 and so is retried.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOENT, 53}, {ENOSPC, 61},       {EDQUOT, 61}, {EFBIG, 61},   {EACCES, 70}, {EPERM, 70},
    {EAGAIN, 70}, {EDEADLK, 70},      {EBUSY, 55},  {ETXTBSY, 55}, {EISDIR, 64}, {ENOTDIR, 64},
    {ELOOP, 64},  {ENAMETOOLONG, 64}, {EIO, 71},    {ENXIO, 71},   {ENODEV, 71}, {ENOMEDIUM, 71},
    {EROFS, 75},  {ENOMEM, 7},        {EBADF, 52},
};

constexpr int kMaxLockRetries = 51;  // the 52nd lock error of a run is fatal
constexpr int kFatalStatus = 1;
constexpr int kDrainOnFatalMs = 1000;

std::string BuildWhat(int number, const std::string& detail) {
  std::string what = "error " + std::to_string(number) + ": " + ErrorMessage(number);
  if (!detail.empty()) what += " (" + detail + ")";
  return what;
}

// A logged text stays on its one line: control characters become '?'.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return line;
}

}  // namespace

DoorError::DoorError(int number, std::string detail)
    : number_(number), detail_(std::move(detail)), what_(BuildWhat(number_, detail_)) {}

DoorError::DoorError(int number, std::string detail, std::string editText)
    : number_(number),
      detail_(std::move(detail)),
      editText_(std::move(editText)),
      what_(BuildWhat(number_, detail_)) {}

void RaiseError(int number, std::string detail) {
  throw DoorError(number, std::move(detail));
}

std::string ErrorMessage(int number) {
  for (const auto& entry : kMessages) {
    if (entry.number == number) return std::string(entry.message);
  }
  return std::string(kUnexpected);
}

bool IsLockError(int number) {
  return number == 55 || number == 70 || number == 75;
}

int ErrorNumberFromErrno(int err) {
  if (err == EWOULDBLOCK) return 70;  // the same value as EAGAIN on Linux
  for (const auto& entry : kErrnoNumbers) {
    if (entry.err == err) return entry.number;
  }
  return 75;
}

void RaiseErrno(int err, std::string detail) {
  if (err != 0) {
    std::string reason = std::strerror(err);
    detail = detail.empty() ? reason : detail + ": " + reason;
  }
  RaiseError(ErrorNumberFromErrno(err), std::move(detail));
}

void RetryOrRethrow(DoorContext& ctx, const DoorError& error) {
  if (!IsLockError(error.Number()) || ctx.lockRetries >= kMaxLockRetries) throw error;
  ++ctx.lockRetries;
  // On the local screen only, in whatever colours the screen was last written in.
  PrintLocal(ctx, "LOCK RETRY  " + NumberText(ctx.lockRetries) + " ", ctx.screen.CurrentFg(),
             ctx.screen.CurrentBg(), 25, 1);
  Pause(ctx, 1);
}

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
    if (why) *why = error.EditText().empty() ? error.Detail() : error.EditText();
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

// The error handler's log ERROR.LOG and its fatal path (the numbers are in
// door/core/error_numbers.h, the lock retry in door/runtime/lock_retry.h).
#pragma once

#include <string>

#include "door/core/error_numbers.h"

namespace door {

class DoorContext;

// The eight-line record the fatal path appends to ERROR.LOG (CR LF endings).
std::string ErrorLogRecord(const DoorContext& ctx, int number);
// Appends text to ERROR.LOG in one write() (the file is created when missing).
// Returns false when it could not; `why` (when given) then says why.
bool AppendErrorLog(const std::string& text, std::string* why = nullptr);

// The fatal path: appends the record, closes the link, restores the terminal, tells the
// sysop on standard error (sysop_notice.h) and throws ProgramEnd with a non-zero status.
// An error inside it ends the program at once.
[[noreturn]] void FatalError(DoorContext& ctx, int number);

}  // namespace door

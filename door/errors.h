// Numbered errors, the error handler's lock retry and its fatal path.
#pragma once

#include <exception>
#include <string>

namespace door {

class DoorContext;

// A failing operation raises its error number; the handler decides what follows.
class DoorError : public std::exception {
 public:
  explicit DoorError(int number, std::string detail = {});
  // `editText`: what the error record's EditText line should say instead of the name the
  // failing operation put there (a refused data file names itself and the reason).
  DoorError(int number, std::string detail, std::string editText);
  int Number() const { return number_; }
  const std::string& Detail() const { return detail_; }
  // Empty unless the error names its own EditText.
  const std::string& EditText() const { return editText_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  std::string detail_;
  std::string editText_;
  std::string what_;
};

// Thrown to end the program: by the farewell (status 0) and by the fatal path
// (non-zero). main() catches it, restores the terminal and returns the status.
struct ProgramEnd {
  int status = 0;
};

[[noreturn]] void RaiseError(int number, std::string detail = {});

// The error message of the handler's table, or "An unexpected FATAL error has occurred.".
std::string ErrorMessage(int number);
// True for the lock errors 55, 70 and 75.
bool IsLockError(int number);
// Maps an errno value onto the handler's numbers: ENOENT 53; ENOSPC/EDQUOT/EFBIG 61;
// EACCES/EPERM/EAGAIN(EWOULDBLOCK)/EDEADLK 70; EBUSY/ETXTBSY 55; EISDIR/ENOTDIR/ELOOP/
// ENAMETOOLONG 64; EIO/ENXIO/ENODEV/ENOMEDIUM 71; ENOMEM 7; EBADF 52; EROFS and anything
// else 75.
int ErrorNumberFromErrno(int err);
// Raises the number that ErrorNumberFromErrno gives for `err`.
[[noreturn]] void RaiseErrno(int err, std::string detail = {});

// Runs `step`; a lock error is retried after "LOCK RETRY n" on row 25 and a one-second
// Pause, at most 51 retries per run counted together for all steps; any other error,
// or the 52nd lock error, propagates (and so reaches the fatal path in RunDoorProgram).
// `step` must be safe to run again from its start.
template <class Step>
auto WithLockRetry(DoorContext& ctx, Step&& step) -> decltype(step());
// The non-template part of the retry: returns normally when the error may be retried
// (after showing the note and pausing), rethrows otherwise.
void RetryOrRethrow(DoorContext& ctx, const DoorError& error);

template <class Step>
auto WithLockRetry(DoorContext& ctx, Step&& step) -> decltype(step()) {
  for (;;) {
    try {
      return step();
    } catch (const DoorError& error) {
      RetryOrRethrow(ctx, error);
    }
  }
}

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

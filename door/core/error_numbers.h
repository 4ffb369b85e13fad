// The numbered errors of the door: the exception a failing operation raises, the end of
// the program, the handler's message table and the mapping of Linux failures onto it.
#pragma once

#include <exception>
#include <string>

namespace door {

// The numbers the door raises, named as the BASIC-era numbering names them; the handler's
// table (ErrorMessage) holds the message of each, but for the two marked unlisted.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDuplicateDefinition = 10;
inline constexpr int kInternalError = 51;  // unlisted: "An unexpected FATAL error ..."
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;  // unlisted: "An unexpected FATAL error ..."
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kPathFileAccessError = 75;

// A failing operation raises its error number; the handler decides what follows.
class DoorError : public std::exception {
 public:
  explicit DoorError(int number, std::string detail = {});
  // `editText`: what the error record's EditText line should say instead of the name the
  // failing operation put there (a refused data file names itself and the reason).
  DoorError(int number, std::string detail, std::string editText);
  // `err`: the errno the number was mapped from (RaiseErrno).
  DoorError(int number, std::string detail, std::string editText, int err);
  int Number() const { return number_; }
  // The errno the error was mapped from; 0 when it came from no failed system call.
  int Errno() const { return errno_; }
  // A lock error (55, 70, 75) that may be gone when the step is tried again: not one that
  // says this user may not do this here (IsPermissionErrno), which stays however often.
  bool IsLockConflict() const;
  const std::string& Detail() const { return detail_; }
  // Empty unless the error names its own EditText: the line of the error record that says
  // what failed. The fatal path's handler puts it into the context's EditText, where the
  // record is written from.
  const std::string& EditText() const { return editText_; }
  // What the error is about, for a line that names it: its EditText when it names one,
  // else its detail.
  const std::string& Reason() const { return editText_.empty() ? detail_ : editText_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  std::string detail_;
  std::string editText_;
  std::string what_;
  int errno_ = 0;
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
// True for EACCES, EPERM and EROFS: the user the program runs as may not do this here (a
// file's or the directory's rights, a read-only file system). Never a lock conflict: a
// lock held by another node is EAGAIN (or EACCES from the lock call itself, which the
// lock's own code waits for and never raises).
bool IsPermissionErrno(int err);
// Maps an errno value onto the handler's numbers: ENOENT 53; ENOSPC/EDQUOT/EFBIG 61;
// EACCES/EPERM/EAGAIN(EWOULDBLOCK)/EDEADLK 70; EBUSY/ETXTBSY 55; EISDIR/ENOTDIR/ELOOP/
// ENAMETOOLONG 64; EIO/ENXIO/ENODEV/ENOMEDIUM 71; ENOMEM 7; EBADF 52; EROFS and anything
// else 75.
int ErrorNumberFromErrno(int err);
// Raises the number that ErrorNumberFromErrno gives for `err`, with `err` kept (Errno).
[[noreturn]] void RaiseErrno(int err, std::string detail = {});

}  // namespace door

/*
 * Turns failures into numbered exceptions. A failed system call's errno goes through a table to
 * one of the handler's numbers and is thrown with the system's reason added to the detail; other
 * failures are thrown by number directly. The exception builds its full text once, when it is
 * constructed. It also keeps the errno, because several errnos share a number and only the errno
 * tells a lock held elsewhere from a refused right.
 */
#include "door/core/error_numbers.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace door {
namespace {

struct NumberedMessage {
  int number;
  std::string_view message;
};

constexpr NumberedMessage kMessages[] = {
    {kIllegalFunctionCall, "Illegal Function Call."},
    {kOverflow, "Overflow."},
    {kOutOfMemory, "Out of Memory."},
    {kSubscriptOutOfRange, "Subscript out of range."},
    {kDuplicateDefinition, "Duplicate Definition"},
    {kBadFileNameOrNumber, "Bad File Name or Number"},
    {kFileNotFound, "File not found."},
    {kFileAlreadyOpen, "File Already Open."},
    {kDiskFull, "Disk Full."},
    {kInputPastEnd, "Input past end."},
    {kBadFileName, "Bad file name."},
    {kPermissionDenied, "Permission Denied."},
    {kDiskNotReady, "Disk Not Ready."},
    {kPathFileAccessError, "Path / File Access error."},
};
constexpr std::string_view kUnexpected = "An unexpected FATAL error has occurred.";

struct ErrnoNumber {
  int err;
  int number;
};

// Which Linux failure becomes which of the handler's numbers. A lock that cannot be had
// (EAGAIN, EACCES from a lock call, EDEADLK) is 70 and so is retried.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOENT, kFileNotFound},       {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},           {EFBIG, kDiskFull},
    {EACCES, kPermissionDenied},   {EPERM, kPermissionDenied},
    {EAGAIN, kPermissionDenied},   {EDEADLK, kPermissionDenied},
    {EBUSY, kFileAlreadyOpen},     {ETXTBSY, kFileAlreadyOpen},
    {EISDIR, kBadFileName},        {ENOTDIR, kBadFileName},
    {ELOOP, kBadFileName},         {ENAMETOOLONG, kBadFileName},
    {EIO, kDiskNotReady},          {ENXIO, kDiskNotReady},
    {ENODEV, kDiskNotReady},       {ENOMEDIUM, kDiskNotReady},
    {EROFS, kPathFileAccessError}, {ENOMEM, kOutOfMemory},
    {EBADF, kBadFileNameOrNumber},
};

// Gives, for 53 and "a.dat", "error 53: File not found. (a.dat)"; an empty detail leaves out the
// brackets.
std::string BuildWhat(int number, const std::string& detail) {
  std::string what = "error " + std::to_string(number) + ": " + ErrorMessage(number);
  if (!detail.empty()) what += " (" + detail + ")";
  return what;
}

}  // namespace

// The text is built from the members, not the parameters, since `detail` has been moved from by
// then. This relies on number_ and detail_ being declared before what_ in the class.
DoorError::DoorError(int number, std::string detail)
    : number_(number), detail_(std::move(detail)), what_(BuildWhat(number_, detail_)) {}

DoorError::DoorError(int number, std::string detail, std::string editText)
    : number_(number),
      detail_(std::move(detail)),
      editText_(std::move(editText)),
      what_(BuildWhat(number_, detail_)) {}

DoorError::DoorError(int number, std::string detail, std::string editText, int err)
    : DoorError(number, std::move(detail), std::move(editText)) {
  // Set in the body because a delegating constructor can have no member initialisers of its own.
  errno_ = err;
}

bool DoorError::IsLockConflict() const {
  // Both EAGAIN and EACCES become 70, but only EAGAIN counts as a conflict here. An error raised
  // without an errno (0) is judged by its number alone.
  return IsLockError(number_) && !IsPermissionErrno(errno_);
}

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
  return number == kFileAlreadyOpen || number == kPermissionDenied ||
         number == kPathFileAccessError;
}

bool IsPermissionErrno(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

int ErrorNumberFromErrno(int err) {
  if (err == EWOULDBLOCK) return kPermissionDenied;  // the same value as EAGAIN on Linux
  for (const auto& entry : kErrnoNumbers) {
    if (entry.err == err) return entry.number;
  }
  // An errno outside the table, such as EINVAL, thus also passes IsLockConflict, since 75 is a
  // lock number.
  return kPathFileAccessError;
}

void RaiseErrno(int err, std::string detail) {
  // With `err` 0 the detail stays as given and the number is 75.
  if (err != 0) {
    std::string reason = std::strerror(err);
    detail = detail.empty() ? reason : detail + ": " + reason;
  }
  throw DoorError(ErrorNumberFromErrno(err), std::move(detail), std::string(), err);
}

}  // namespace door

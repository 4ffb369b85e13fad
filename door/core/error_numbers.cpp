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

std::string BuildWhat(int number, const std::string& detail) {
  std::string what = "error " + std::to_string(number) + ": " + ErrorMessage(number);
  if (!detail.empty()) what += " (" + detail + ")";
  return what;
}

}  // namespace

DoorError::DoorError(int number, std::string detail)
    : number_(number), detail_(std::move(detail)), what_(BuildWhat(number_, detail_)) {}

DoorError::DoorError(int number, std::string detail, std::string editText)
    : number_(number),
      detail_(std::move(detail)),
      editText_(std::move(editText)),
      what_(BuildWhat(number_, detail_)) {}

DoorError::DoorError(int number, std::string detail, std::string editText, int err)
    : DoorError(number, std::move(detail), std::move(editText)) {
  errno_ = err;
}

bool DoorError::IsLockConflict() const {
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
  return number == 55 || number == 70 || number == 75;
}

bool IsPermissionErrno(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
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
  throw DoorError(ErrorNumberFromErrno(err), std::move(detail), std::string(), err);
}

}  // namespace door

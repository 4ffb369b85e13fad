// Which file a descriptor is, so two descriptors can be told to be the same file (the
// caller's socket or terminal seen on standard error, for instance).
#pragma once

#include <sys/types.h>

#include <optional>

namespace door {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool terminal = false;  // a character device: then `line` names it whatever node opened it
  dev_t line = 0;
};

// The identity of an open descriptor; nothing when it is not open.
std::optional<FileIdentity> IdentityOf(int fd);
// The identity of the file at `path` (followed when a link); nothing when it is missing.
std::optional<FileIdentity> IdentityOfPath(const char* path);
// The same file: the same inode, or the same character device (a terminal line).
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace door

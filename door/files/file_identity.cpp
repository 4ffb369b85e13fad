// Telling two descriptors to be the same file.
#include "door/files/file_identity.h"

#include <sys/stat.h>

namespace door {
namespace {

FileIdentity FromStat(const struct stat& info) {
  FileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  // True for every character device, /dev/null included, not just terminals.
  identity.terminal = S_ISCHR(info.st_mode);
  identity.line = info.st_rdev;
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return std::nullopt;
  return FromStat(info);
}

std::optional<FileIdentity> IdentityOfPath(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return std::nullopt;
  return FromStat(info);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  // Inode numbers repeat between filesystems, so the device must match too.
  if (a.device == b.device && a.inode == b.inode) return true;
  // Two nodes for one terminal differ in inode but share st_rdev; both must be character devices,
  // since `line` means nothing for regular files.
  return a.terminal && b.terminal && a.line == b.line;
}

}  // namespace door

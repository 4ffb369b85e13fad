// Data-directory opens: no symbolic link followed, nothing but a regular file used, no
// open that can block.
#include "door/files/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/core/error_numbers.h"
#include "door/files/durable_io.h"

namespace door {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link, not followed";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISDIR(mode)) return "a directory, not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string Refusal(const std::string& path, mode_t mode) {
  return path + ": " + KindOf(mode);
}

}  // namespace

std::string DataFileRefusal(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return Refusal(path, info.st_mode);
}

DataFileOpen TryOpenDataFile(const std::string& path, int flags, mode_t mode) {
  DataFileOpen result;
  // Looked at first, so that a device in the file's place is not even opened (opening
  // some devices does something); checked again on the descriptor, which is what counts.
  result.refusal = DataFileRefusal(path);
  if (!result.refusal.empty()) return result;

  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    result.err = errno;
    // Swapped in since the look (ELOOP: a link; ENXIO: a FIFO without a reader; EISDIR):
    // reported as what it is when it is still there.
    if (result.err == ELOOP || result.err == ENXIO || result.err == EISDIR ||
        result.err == ENODEV) {
      result.refusal = DataFileRefusal(path);
      if (!result.refusal.empty()) result.err = 0;
    }
    return result;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    result.err = errno;
    close(fd);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.refusal = Refusal(path, info.st_mode);
    close(fd);
    return result;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  result.fd = fd;
  return result;
}

namespace {

// A file of the nodes' shared group in a data directory set up for nodes that run as
// different users (the directory's group, with its setgid bit, so that every file made
// there gets that group): another node's file, not a stranger's.
bool SharedByTheNodesGroup(const struct stat& file, const std::string& path) {
  struct stat folder {};
  if (stat(DirectoryOf(path).c_str(), &folder) != 0) return false;
  return (folder.st_mode & S_ISGID) != 0 && file.st_gid == folder.st_gid &&
         (file.st_mode & S_IWGRP) != 0;
}

}  // namespace

std::string InPlaceWriteRefusal(int fd, const std::string& path) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return path + ": cannot be examined (" + std::strerror(errno) + ")";
  if (info.st_nlink > 1) {
    return path + ": " + std::to_string(info.st_nlink) + " links to one file, not written to";
  }
  const uid_t user = geteuid();
  if (info.st_uid != user && !SharedByTheNodesGroup(info, path)) {
    return path + ": owned by uid " + std::to_string(info.st_uid) + ", not by this user (uid " +
           std::to_string(user) + "), not written to";
  }
  return {};
}

void RaiseOpenFailure(const std::string& path, const DataFileOpen& failed) {
  if (!failed.refusal.empty()) {
    throw DoorError(kBadFileName, failed.refusal, failed.refusal);
  }
  RaiseErrno(failed.err, path);
}

int OpenDataFile(const std::string& path, int flags, mode_t mode) {
  const DataFileOpen opened = TryOpenDataFile(path, flags, mode);
  if (opened.fd < 0) RaiseOpenFailure(path, opened);
  return opened.fd;
}

}  // namespace door

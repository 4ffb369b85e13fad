/*
 * Classifies descriptors, looks up paths and writes to standard error, straight through system
 * calls and with no shared state.
 */
#include "door/platform/file_facts.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace door {

DescriptorKind KindOf(int fd) {
  // Asked first, so a descriptor that is not open is told apart from one fstat cannot examine.
  if (fcntl(fd, F_GETFD) < 0) return DescriptorKind::Closed;
  struct stat info {};
  if (fstat(fd, &info) != 0) return DescriptorKind::Unexaminable;
  if (S_ISSOCK(info.st_mode)) return DescriptorKind::Socket;
  if (isatty(fd)) return DescriptorKind::Terminal;
  return DescriptorKind::Other;
}

bool IsTcpSocket(int fd) {
  int domain = 0;
  socklen_t size = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return false;
  return domain == AF_INET || domain == AF_INET6;
}

int PathLookError(const std::string& path) {
  struct stat info {};
  // lstat does not follow a final symbolic link, so a dangling link gives 0, not ENOENT.
  return lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

void WriteToStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;  // nobody to tell: the run ends all the same
    // A short write resumes after the bytes already taken.
    done += static_cast<size_t>(n);
  }
}

}  // namespace door

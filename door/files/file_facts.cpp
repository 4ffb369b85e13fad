/*
 * Asks the system about descriptors, paths and the process itself, one self-contained function per
 * question. Failures come back as a value, such as an enum member, an errno, false or ".", and no
 * state is kept between calls.
 */
#include "door/files/file_facts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace door {

DescriptorKind KindOf(int fd) {
  // F_GETFD fails on a descriptor that is not open, which separates Closed from an fstat failure
  // on an open one.
  if (fcntl(fd, F_GETFD) < 0) return DescriptorKind::Closed;
  struct stat info {};
  if (fstat(fd, &info) != 0) return DescriptorKind::Unexaminable;
  if (S_ISSOCK(info.st_mode)) return DescriptorKind::Socket;
  if (isatty(fd)) return DescriptorKind::Terminal;
  if (S_ISFIFO(info.st_mode)) return DescriptorKind::Pipe;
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
  return lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

std::string ProcessUserText() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  std::vector<char> buffer(16384);
  std::string user = "uid " + std::to_string(uid);
  passwd account{};
  passwd* foundAccount = nullptr;
  // A missing account also returns 0, with the result pointer left null, so both are tested.
  if (getpwuid_r(uid, &account, buffer.data(), buffer.size(), &foundAccount) == 0 &&
      foundAccount != nullptr) {
    user = std::string(foundAccount->pw_name) + " (" + user;
  } else {
    user += " (";
  }
  std::string group = "gid " + std::to_string(gid);
  struct group entry {};
  struct group* foundGroup = nullptr;
  // The buffer can be used again because the account name is already copied into `user`.
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &foundGroup) == 0 &&
      foundGroup != nullptr) {
    group = foundGroup->gr_name;
  }
  // A trailing "(" marks an account without a name, giving "uid 65534 (group nogroup)" rather than
  // "nobody (uid 65534, group nogroup)".
  if (user.back() == '(') return user + "group " + group + ")";
  return user + ", group " + group + ")";
}

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

void WriteToStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;  // nobody to tell: the run ends all the same
    done += static_cast<size_t>(n);
  }
}

}  // namespace door

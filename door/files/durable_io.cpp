/*
 * Loops over read and write until the transfer is finished or fails, and hands failures back as an
 * errno or false for the caller to report.
 */
#include "door/files/durable_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace door {

int ReadInPieces(int fd, const std::function<bool(std::string_view piece)>& take) {
  char buffer[65536];
  return ReadInPieces(fd, buffer, take);
}

int ReadInPieces(int fd, std::span<char> buffer,
                 const std::function<bool(std::string_view piece)>& take) {
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The end of the file and a stop asked for by `take` both give 0, and `take` is never handed
    // an empty piece.
    if (n == 0 || !take(std::string_view(buffer.data(), static_cast<size_t>(n)))) return 0;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After 3 of 10 bytes, the next write starts at offset 3 and asks for 7.
    done += static_cast<size_t>(n);
  }
  return true;
}

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Taken before close, which may change errno.
  const int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return err;
}

}  // namespace door

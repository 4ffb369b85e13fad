// The floor of a whole-file rewrite on this machine: the least a durable replace costs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace bench {

// Writes `bytes` to `temporary`, fsyncs it, renames it over `path` and fsyncs the
// directory (the working directory): one durable write-and-rename, nothing else (no
// lock, no permission copy, no clean-up). False when a step failed.
inline bool DurableReplace(const char* temporary, const char* path, const std::string& bytes) {
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary, path) != 0) return false;
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = fsync(dir) == 0;
  close(dir);
  return synced;
}

}  // namespace bench

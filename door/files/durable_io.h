// The small pieces of a durable write, shared by every writer of a file: every byte
// written, a descriptor closed without losing the errno of the failure being reported,
// the directory of a path, and flushing a directory (a rename in it) to the disk.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Writes every byte, going on after short writes and interruptions; false (errno set)
// on a failure.
bool WriteAll(int fd, std::string_view bytes);
// Closes without disturbing errno (the caller still reports the first failure).
void CloseKeepingErrno(int fd);
// The directory of a path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);
// Flushes a directory to the disk (after a rename or a new file in it): 0, or the errno
// of the open or the fsync that failed.
int SyncDirectory(const std::string& directory);

}  // namespace door

// The small pieces of file input and output that every reader and writer of a file
// shares (the file library's own and the league's): a file read in pieces, every byte
// written, a descriptor closed without losing the errno of the failure being reported,
// the directory of a path, and flushing a directory (a rename in it) to the disk.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace door {

// Reads `fd` to its end in pieces (of up to 64 KiB), each handed to `take`, which
// returns false to stop before the end. A read interrupted by a signal is made again.
// 0, or the errno of the read that failed; the descriptor stays open either way.
int ReadInPieces(int fd, const std::function<bool(std::string_view piece)>& take);
// The same through the caller's buffer, for a reader that must wipe what passed through
// it (a secret key).
int ReadInPieces(int fd, std::span<char> buffer,
                 const std::function<bool(std::string_view piece)>& take);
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

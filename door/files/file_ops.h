// Shared data files on Linux: advisory open-file-description locks on a companion lock
// file that is never replaced, and whole-file rewrites that replace the old file by
// rename, so a reader or a crash sees the old file or the new one, never half of one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "door/core/line_splitter.h"

namespace door {

enum class LockMode { Shared, Exclusive };

// Holds an open file description lock on `lockPath` (created rw for everyone the umask
// allows; a link or anything but a regular file there is refused, see data_file.h, and so
// is a lock file opened for writing that has a second name or another owner, as
// InPlaceWriteRefusal says: error 64 with the refusal as its record) for its lifetime. Nodes get
// the lock in the order they ask for it: each draws a ticket (the lock file's data) and waits, in
// the kernel's queue, for the node before it, so a node that finds the lock free cannot take it
// ahead of one already waiting. A lock file that can only be read (a reader's) has no tickets: that
// reader waits for the lock itself. One still unavailable after `timeoutMs` raises error 70, which
// the error handler retries (the retry asks again, at the end of the line). Other failures raise
// their mapped numbers.
class FileLock {
 public:
  FileLock(const std::string& lockPath, LockMode mode, int timeoutMs = 1000);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The companion lock file of a data file: "TAVIPLAY.DAT" -> "TAVIPLAY.LCK".
std::string LockPathFor(const std::string& dataPath);

// Reads a whole data file (opened as data_file.h says); raises 53 when it is missing, 64
// for a link or anything but a regular file, other errors mapped from errno.
std::string ReadWholeFile(const std::string& path);
// Reads up to `maxLines` lines of a text file, CR LF or LF endings (a missing last
// ending is fine, a CR at the end goes too), each cut at `maxLineLength` bytes. A DOS
// end-of-file mark (26) ends the text, and at most 16 MiB are read. Raises 53 when
// missing, 64 for a directory, 75 for anything but a regular file, other errors mapped
// from errno.
std::vector<std::string> ReadTextLines(const std::string& path, size_t maxLines,
                                       size_t maxLineLength = 4096);
// ReadTextLines for a file of the data directory (the hint file): a symbolic link is not
// followed and anything but a regular file is refused, both as error 64 (data_file.h).
std::vector<std::string> ReadDataFileLines(const std::string& path, size_t maxLines,
                                           size_t maxLineLength = 4096);

// What a bounded read of a data file found.
struct BoundedRead {
  SplitText text;
  size_t bytesRead = 0;  // what was read from the file, however long it is
};
// Reads a data file (opened as data_file.h says; 53 when missing, 64 for a link or anything
// but a regular file, other errors mapped from errno) into lines by `rules`, and only as
// far as its bounds need: reading stops at the first byte of a line beyond
// `rules.maxLines`, and, with `rules.endAtLongLine`, inside the first line longer than
// `rules.maxLineLength`. So no file, however long, costs more than the lines it may hold
// and one buffer of reading beyond them; `text` tells whether the file went beyond them.
// At most 16 MiB are read whatever the rules.
BoundedRead ReadBoundedDataFile(const std::string& path, const LineRules& rules);

// The path itself when it exists, else a file in the same directory whose name differs
// only in letter case, else the path unchanged.
std::string ResolvePathIgnoringCase(const std::string& path);
// Replaces `path` by `contents`: written to a temporary file in the same directory,
// fsync'd, renamed over the old file, and the directory fsync'd. The new file keeps
// the old file's permission bits and group; a new file gets those of `newFileLike` when
// that names a regular file, else 0666 less the umask. A link or anything but a regular
// file in its place is refused (64) before anything is written. The caller holds the
// exclusive lock when other nodes may write the file. The directory is not read:
// temporaries of killed writers are removed by RemoveStaleTemporaries.
void ReplaceFile(const std::string& path, const std::string& contents,
                 const std::string& newFileLike = {});
// Removes the temporary files of `paths` left by writers killed mid-rewrite (a name
// "<file>.tmp.<pid>.<n>" whose process no longer exists); a live writer's file is never
// touched. It reads the whole directory (once for all the files in it), so a program
// calls it once per run (at the start of a call, when the editor starts), with no lock
// held.
void RemoveStaleTemporaries(const std::vector<std::string>& paths);
// Appends `contents` with one write() (O_APPEND; opened as data_file.h says). A missing
// file is created, and removed again when the write fails before a byte is in it.
void AppendToFile(const std::string& path, const std::string& contents);
// True when the path names an existing file.
bool FileExists(const std::string& path);
// Prefix of the temporary files ReplaceFile makes ("<name>.tmp."), for crash tests.
std::string TempPrefixFor(const std::string& path);

// --- What start-up looks at before a call touches the data directory. Each returns 0
// when this process may do it, else the errno of the failure. A file that would be
// refused as data (a link, a FIFO: data_file.h) gives 0: the call's own open reports it.

// Creates a temporary beside `path`, named as ReplaceFile names its own (so a killed
// process's leftover is removed by RemoveStaleTemporaries), writes a byte, removes it.
int DirectoryWriteError(const std::string& path);
// Opens `path` for reading and writing (as a lock file is opened), for reading, or for
// appending. A missing file gives 0 and is not made: DirectoryWriteError says whether it
// can be.
int ReadWriteOpenError(const std::string& path);
int ReadOpenError(const std::string& path);
int AppendOpenError(const std::string& path);

}  // namespace door

// Shared data files on Linux: advisory open-file-description locks on a companion lock
// file that is never replaced, and whole-file rewrites that replace the old file by
// rename, so a reader or a crash sees the old file or the new one, never half of one.
#pragma once

#include <string>

namespace door {

enum class LockMode { Shared, Exclusive };

// Holds an F_OFD_SETLK lock on `lockPath` (created rw for everyone the umask allows)
// for its lifetime. A lock held by another node is waited for with a short back-off;
// one still unavailable after `timeoutMs` raises error 70, which the error handler
// retries. Other failures raise their mapped numbers.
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

// Reads a whole file; raises 53 when it is missing, other errors mapped from errno.
std::string ReadWholeFile(const std::string& path);
// Replaces `path` by `contents`: written to a temporary file in the same directory,
// fsync'd, renamed over the old file, and the directory fsync'd. The new file keeps
// the old file's permission bits (a new file gets 0666 less the umask). The caller
// holds the exclusive lock when other nodes may write the file. The directory is not
// read: temporaries of killed writers are removed by RemoveStaleTemporaries.
void ReplaceFile(const std::string& path, const std::string& contents);
// Removes the temporary files of `path` left by writers killed mid-rewrite (a name
// "<file>.tmp.<pid>.<n>" whose process no longer exists); a live writer's file is never
// touched. It reads the whole directory, so a program calls it once per run (at the
// start of a call, when the editor starts), with no lock held.
void RemoveStaleTemporaries(const std::string& path);
// Appends `contents` with one write() (O_APPEND, created when missing).
void AppendToFile(const std::string& path, const std::string& contents);
// True when the path names an existing file.
bool FileExists(const std::string& path);
// Prefix of the temporary files ReplaceFile makes ("<name>.tmp."), for crash tests.
std::string TempPrefixFor(const std::string& path);

}  // namespace door

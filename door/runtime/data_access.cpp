// The data directory's rights, looked at before the title.
#include "door/runtime/data_access.h"

#include <cerrno>
#include <cstring>

#include "door/core/error_numbers.h"
#include "door/files/file_facts.h"
#include "door/files/file_ops.h"

namespace door {
namespace {

// Probes the data directory before a call and turns the first failure into a DoorError that
// carries its own repair advice. Each probe gives an errno, 0 meaning no problem. The directory
// goes first, then the lock files, the read files and the log; a failure skips the rest, so the
// sysop learns of one problem per run.
constexpr const char* kErrorLogName = "ERROR.LOG";

// What to change for a file the nodes share: the rights its group needs.
std::string FileFix(const std::string& name) {
  return "give it the nodes' group with group read and write (chgrp GROUP " + name +
         "; chmod 664 " + name + ")";
}

// The error names its own EditText: the fatal path's record and its line name the problem.
[[noreturn]] void RaiseAccessProblem(const std::string& what, int err, const std::string& need,
                                     const std::string& fix) {
  const std::string text = AccessProblemText(what, err, ProcessUserText(), need, fix);
  throw DoorError(ErrorNumberFromErrno(err), text, text, err);
}

}  // namespace

std::string AccessProblemText(const std::string& what, int err, const std::string& user,
                              const std::string& need, const std::string& fix) {
  const std::string text = what + ": " + std::strerror(err) + ": ";
  // A read-only mount is settled first and gets no user or chmod advice, since changing rights
  // would not help there.
  if (err == EROFS) return text + "the door " + need + ": mount its file system read-write";
  // Other errors, such as a full disk, also leave out the user and `fix`.
  if (!IsPermissionErrno(err)) return text + "the door " + need;
  return text + "the door runs as " + user + " and " + need + ": " + fix;
}

void CheckDataDirectoryAccess(const DataDirectoryUse& use) {
  if (const int err = DirectoryWriteError(use.replacedFile); err != 0) {
    const std::string directory = WorkingDirectory();
    // In 2775 the setgid bit makes new files take the directory's group, and umask 002 keeps them
    // group-writable, so one node can write what another made.
    const std::string fix =
        "give it the nodes' group with group write and the setgid bit "
        "(chgrp GROUP " +
        directory + "; chmod 2775 " + directory + "), and run every node with umask 002";
    RaiseAccessProblem("the data directory " + directory, err,
                       "must be able to make files in it", fix);
  }
  for (const std::string& lockFile : use.lockFiles) {
    if (const int err = ReadWriteOpenError(lockFile); err != 0) {
      // Removal must wait for idle nodes: one still holding the deleted file open would not share
      // its replacement.
      RaiseAccessProblem(lockFile, err, "must be able to read and write this lock file",
                         FileFix(lockFile) + ", or remove it while no node runs");
    }
  }
  for (const std::string& dataFile : use.readFiles) {
    if (const int err = ReadOpenError(dataFile); err != 0) {
      RaiseAccessProblem(dataFile, err, "must be able to read it", FileFix(dataFile));
    }
  }
  if (const int err = AppendOpenError(kErrorLogName); err != 0) {
    RaiseAccessProblem(kErrorLogName, err, "must be able to append to it",
                       FileFix(kErrorLogName));
  }
}

}  // namespace door

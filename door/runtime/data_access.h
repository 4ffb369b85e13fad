// The check before the title that the door may do in its data directory what a call does
// there, so that a directory or a lock file the node's user may not write ends the call
// at once with words that say what to fix, instead of being retried as a lock conflict.
#pragma once

#include <string>
#include <vector>

namespace door {

// The files a call uses in the data directory (the working directory).
struct DataDirectoryUse {
  std::string replacedFile;            // replaced by rename: the directory must take new files
  std::vector<std::string> lockFiles;  // opened for reading and writing when they are there
  std::vector<std::string> readFiles;  // read when they are there
};

// Makes a file in the directory (written and removed again, named as a rewrite names its
// temporary), opens the lock files read-write, the data files for reading and ERROR.LOG
// for appending, each when it is there (a missing one can be made: the directory takes
// new files). Nothing is left changed. The first failure is raised at once with
// its mapped number (a permission failure: 70, or 75 for a read-only file system) and a
// record naming the file, the user the door runs as and what to change; it is never
// retried. A file refused as data (a link, a FIFO) is left to the call's own open.
void CheckDataDirectoryAccess(const DataDirectoryUse& use);

// The words of such a failure: "TAVINODE.LCK: Permission denied: the door runs as nobody
// (uid 65534, group nogroup) and must be able to read and write this lock file: ...".
// `what` names the file or "the data directory PATH"; `need` what the call does with it.
std::string AccessProblemText(const std::string& what, int err, const std::string& user,
                              const std::string& need, const std::string& fix);

}  // namespace door

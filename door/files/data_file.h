// Opening the files of the door's data directory, a directory other local users (the
// other nodes' accounts) may write to: a symbolic link in a data file's place is never
// followed, and a FIFO, a device or a directory in its place can neither hold an open
// nor be read or written as data. Both programs open every data file through here:
// the player file, the question file, the bulletin, ERROR.LOG, the hint file and the
// lock files.
#pragma once

#include <sys/types.h>

#include <string>

namespace door {

// The outcome of an open: the descriptor, or -1 with the errno of the failure, or with
// `refusal` telling why the file was not opened at all ("TAVIPLAY.DAT: a FIFO, not a
// regular file").
struct DataFileOpen {
  int fd = -1;
  int err = 0;
  std::string refusal;
};

// Opens `path` with `flags` (O_RDONLY, O_RDWR | O_CREAT, O_WRONLY | O_APPEND | O_CREAT,
// ...) and `mode` for a new file. The last component is never followed when it is a
// symbolic link (O_NOFOLLOW, so a dangling link is not created through either); what is
// there must be a regular file, checked before the open and again on the descriptor
// (the open itself is non-blocking, so a FIFO cannot hold it). The descriptor returned
// is close-on-exec and blocking. Never raises.
DataFileOpen TryOpenDataFile(const std::string& path, int flags, mode_t mode = 0666);

// Raises the failure of TryOpenDataFile: a refusal as error 64 ("Bad file name.", no lock
// error, so never retried) whose record names the file and the reason
// (DoorError::EditText), anything else as its errno's number.
[[noreturn]] void RaiseOpenFailure(const std::string& path, const DataFileOpen& failed);

// TryOpenDataFile, raising its failure.
int OpenDataFile(const std::string& path, int flags, mode_t mode = 0666);

// Why `path` must not be used as a data file ("" when it is missing or a regular file):
// a symbolic link, a FIFO, a directory, a device or a socket, by lstat.
std::string DataFileRefusal(const std::string& path);

// Why the data file open on `fd` must not be written in place (appended to): it has more
// than one link (a hard link may be another user's file under a name in the data
// directory) or another owner than the user the program runs as, unless it is a
// group-writable file of the nodes' shared group (the data directory's group, the
// directory setgid: nodes that run as different users). "" when it may be written. Asked of the
// descriptor, so it is the file that would be written that counts.
std::string InPlaceWriteRefusal(int fd, const std::string& path);

}  // namespace door

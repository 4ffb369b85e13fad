// What the system says of an open descriptor or a path, for the runtime, which has no
// system header of its own: whether a descriptor is open and what it is, whether it is
// a TCP socket, whether a path is there; and writing to standard error unbuffered.
#pragma once

#include <string>
#include <string_view>

namespace door {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

enum class DescriptorKind {
  Closed,        // not an open descriptor
  Unexaminable,  // open, but fstat fails
  Socket,
  Terminal,
  Pipe,   // a pipe or FIFO
  Other,  // a file, a device that is not a terminal
};
DescriptorKind KindOf(int fd);

// An IPv4 or IPv6 socket (what a caller on a TCP link is).
bool IsTcpSocket(int fd);

// 0 when something is at `path` (a link is not followed), else the errno of the look.
int PathLookError(const std::string& path);

// The user and group this process runs as, for a message to the sysop:
// "nobody (uid 65534, group nogroup)".
std::string ProcessUserText();
// The working directory's absolute path, or "." when it cannot be had.
std::string WorkingDirectory();

// Writes all of `text` to standard error with write() (no stdio buffer); gives up
// quietly when nobody reads it.
void WriteToStandardError(std::string_view text);

}  // namespace door

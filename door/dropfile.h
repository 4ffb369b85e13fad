// Drop files: DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT and DOOR32.SYS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace door {

enum class DropFileKind { None, DoorSys, DorInfo, SfDoors, Door32 };

// The type by the file name (the last path component), without regard to case: it
// contains "DOOR.SYS", "DORINFO", "SFDOORS.DAT" or "DOOR32.SYS" (tested in that order,
// the last one found wins).
DropFileKind DropFileKindFromPath(std::string_view path);
// Lines each format needs (DOOR32.SYS: 9).
int DropFileLineCount(DropFileKind kind);

struct DropFileInfo {
  int comPort = 0;          // 0 local, else the port as given; DOOR32.SYS: 1 unless type 0
  int door32CommType = -1;  // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet
  int door32Handle = -1;    // DOOR32.SYS line 2
  std::string userName;     // as the file gives it (not yet cut, filled or cleaned)
  int minutesLeft = 0;
};

// A number as the drop files hold it: the leading decimal number (leading blanks
// skipped), rounded to the nearest integer; no number gives 0.
int DropFileNumber(std::string_view text);
// Interprets the lines of a drop file of the given kind; raises 62 when too short.
DropFileInfo ParseDropFile(DropFileKind kind, const std::vector<std::string>& lines);
// The caller's name as the door uses it: control characters replaced, cut or filled to 20.
std::string CallerNameField(std::string_view name);

// Reads up to `maxLines` lines of a text file, CR LF or LF endings (a missing last
// ending is fine), each cut at `maxLineLength` bytes. A DOS end-of-file mark (26) ends
// the text, and at most 16 MiB are read. Raises 53 when missing, 64 for a directory, 75
// for anything but a regular file, other errors mapped from errno.
std::vector<std::string> ReadTextLines(const std::string& path, size_t maxLines,
                                       size_t maxLineLength = 4096);
// ReadTextLines for a file of the data directory (the hint file): a symbolic link is not
// followed and anything but a regular file is refused, both as error 64 (data_file.h).
std::vector<std::string> ReadDataFileLines(const std::string& path, size_t maxLines,
                                           size_t maxLineLength = 4096);
// The path itself when it exists, else a file in the same directory whose name differs
// only in letter case, else the path unchanged.
std::string ResolvePathIgnoringCase(const std::string& path);

}  // namespace door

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

}  // namespace door

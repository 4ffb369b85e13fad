// Drop files: DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT, DOOR32.SYS and BBSDEV.DRP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

enum class DropFileKind { None, DoorSys, DorInfo, SfDoors, Door32, BbsDev };

// The type by the file name (the last path component), without regard to case: it
// contains "DOOR.SYS", "DORINFO", "SFDOORS.DAT", "DOOR32.SYS" or "BBSDEV.DRP" (tested in
// that order, the last one found wins).
DropFileKind DropFileKindFromPath(std::string_view path);
// Lines each format needs (DOOR32.SYS: 9; BBSDEV.DRP: 18, the node number's line).
int DropFileLineCount(DropFileKind kind);

// How a BBSDEV.DRP connects the caller (line 2, any case).
enum class BbsDevLink { Local, Stdio, Socket, Serial, Other };

struct DropFileInfo {
  int comPort = 0;          // 0 local, else the port as given; DOOR32/BBSDEV: 1 unless local
  int door32CommType = -1;  // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet
  int door32Handle = -1;    // DOOR32.SYS line 2
  std::string userName;     // as the file gives it (not yet cut, filled or cleaned)
  int minutesLeft = 0;      // BBSDEV.DRP: see BbsDevMinutesLeft

  // BBSDEV.DRP (UTF-8 text; the name is converted to code page 437 as the door keeps it,
  // characters that code page 437 lacks left out).
  std::string bbsDevVersion;  // line 1, e.g. "1.0"
  BbsDevLink bbsDevLink = BbsDevLink::Other;
  std::string bbsDevLinkText;        // line 2 as written, for the error record
  int bbsDevHandle = -1;             // line 3: the descriptor of a socket or serial line
  std::optional<int> columns;        // line 6, when 1..32767
  std::optional<int> rows;           // line 7, when 1..32767
  bool noDeadline = false;           // line 11 empty: nothing ends the call
  std::optional<int64_t> logoffUtc;  // line 11 read: seconds since 1970, UTC
  std::string charset;               // line 12, a character set's name ("IBM437")
  int node = 0;                      // line 18
};

// A number as the drop files hold it: the leading decimal number (leading blanks
// skipped), rounded to the nearest integer; no number gives 0.
int DropFileNumber(std::string_view text);
// Interprets the lines of a drop file of the given kind; raises 62 when too short.
DropFileInfo ParseDropFile(DropFileKind kind, const std::vector<std::string>& lines);
// The minutes a BBSDEV.DRP's logoff time leaves at `nowUtc` (seconds since 1970, UTC):
// floor((logoff - now) / 60), negative once it has passed. No deadline gives the most a
// caller record holds (32767); a time that cannot be read gives 0, as a number that
// cannot be read does in the other formats.
int BbsDevMinutesLeft(const DropFileInfo& info, int64_t nowUtc);
// The caller's name as the door uses it: control characters replaced, cut or filled to 20.
std::string CallerNameField(std::string_view name);

}  // namespace door

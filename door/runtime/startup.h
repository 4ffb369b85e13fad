// Door start-up: the command line, the configuration file, the drop file and the
// caller's link.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/runtime/caller_terminal_state.h"

namespace door {

class DoorContext;

struct CommandLine {
  std::string configPath;            // the first argument, exactly as given
  bool fossil = false;               // "/FD": accepted, no effect on Linux
  bool stdioLink = false;            // "/STDIO": stdin/stdout are the caller's link
  std::string comDevice[5];          // "/COM1=/dev/ttyUSB0": device of COM1..COM4
  CallerTerminalSwitches terminal;   // /UTF8 /CP437 /CHARSET= /AUTO /MUSIC /NOMUSIC /NOTELNET ...
  std::vector<std::string> unknown;  // switches not recognised (kept for the log)
  std::string text;                  // every argument joined by blanks, upper case (the log's)
  // "/DROP=PATH": the drop file, in place of configuration line 7 (the last one counts)
  std::optional<std::string> dropPath;
  // "/IDLE=MINUTES": a caller who presses nothing for that long is sent back to the BBS
  // (0, the default: never); "/TIMELIMIT": so is one whose minutes left reach 0.
  int idleMinutes = 0;
  bool timeLimit = false;
  std::string badSwitch;  // a switch whose value is wrong ("/IDLE=ten"); DoorStartup raises 5
};
inline constexpr int kMaxIdleMinutes = 1440;

// Parses the arguments after the program name (argv[1], argv[2], ...): the first is the
// configuration path, whatever it looks like; the others are switches, matched without
// regard to case (device and drop-file paths keep theirs). No argument at all leaves configPath
// empty, which DoorStartup reports.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Expands %NAME% references in place: the first "%" and the next one after it name a
// variable whose value (empty when unset) replaces the group, and the search starts
// again from the beginning. A lone "%" ends it; so do 64 expansions, so a variable that
// refers to itself cannot loop for ever. The second form takes the variables from
// `lookup` (nullopt: not set) instead of the environment.
void ExpandEnvironment(std::string& text);
void ExpandEnvironment(
    std::string& text,
    const std::function<std::optional<std::string>(const std::string& name)>& lookup);
inline constexpr int kMaxExpansions = 64;

// What DoorStartup leaves for the start-up code: the configuration lines read (1..8;
// line 8 may be missing, which the reader of line 8 raises as error 62).
struct DoorConfig {
  std::vector<std::string> lines;
};

// Reads configuration lines 1-7 (and 8 when present), the drop file, fills the caller
// record, opens the caller's link and sets the caller's terminal up (SetUpCallerTerminal).
// Sets ctx.CommandLine. Raises numbered errors (53
// missing file with its path in EditText, 62 short file, 64 a drop file of no known type,
// 5 a drop file that gives no caller name, or a port or DOOR32.SYS handle that cannot be
// the caller's link): no call is ever made under a blank name. Local mode without a terminal says
// so on standard error and takes the fatal path (error 5). No configuration path at all: a usage
// message on standard error and ProgramEnd{2}.
// The drop file is the /DROP= path when one is given, else the BBSDEV.DRP named by the
// environment variable BBSDEV_DRP (taken as it is, read as a BBSDEV.DRP whatever its
// name), else line 7's; /DROP= and line 7 are trimmed and %NAME%-expanded the same way,
// and line 7 must be there in every case. A BBSDEV.DRP also gives the caller's screen
// size (kept in ctx.callerTerminal) and character set (used unless a switch names one),
// and its logoff time the minutes left (by ctx.clock's UtcSeconds). Its link must be
// local, stdio, socket (an inherited telnet socket) or serial (an inherited line), and
// its version 1.x; anything else is error 5.
DoorConfig DoorStartup(DoorContext& ctx, const CommandLine& commandLine);

}  // namespace door

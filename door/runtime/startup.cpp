// Door start-up: the command line, the configuration file, the drop file, the caller
// record and the caller's link.
#include "door/runtime/startup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "door/core/dropfile.h"
#include "door/core/util.h"
#include "door/files/file_facts.h"
#include "door/files/file_ops.h"
#include "door/ports/link.h"
#include "door/runtime/caller_terminal.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/output.h"
#include "door/runtime/sysop_notice.h"

namespace door {
namespace {

constexpr size_t kConfigLinesRead = 8;  // lines after the eighth are never read
constexpr size_t kConfigLinesNeeded = 7;
constexpr size_t kMaxLineLength = 4096;
constexpr int kMaxComPort = 4;
constexpr const char* kBbsDevVariable = "BBSDEV_DRP";

// Where each drop file keeps the caller's name, for the record of one that gives none.
const char* NameLinesOf(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::DoorSys:
      return "line 10";
    case DropFileKind::DorInfo:
      return "lines 7 and 8";
    case DropFileKind::SfDoors:
      return "line 2";
    case DropFileKind::Door32:
      return "lines 7 and 6";
    case DropFileKind::BbsDev:
      return "line 4";
    case DropFileKind::None:
      break;
  }
  return "no line";
}

// Every call is recorded under the caller's name, so a call without one never starts: a
// drop file of no type the door reads (which names nobody) or one whose name is blank.
void RefuseCallerWithoutAName(DoorContext& ctx, DropFileKind kind, const std::string& dropPath) {
  if (kind == DropFileKind::None) {
    ctx.EditText = dropPath +
                   ": not a drop file the door reads (DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT, "
                   "DOOR32.SYS or BBSDEV.DRP, by its name), so it names no caller";
    RaiseError(kBadFileName, ctx.EditText);
  }
  if (Trim(ctx.UserName).empty()) {
    ctx.EditText = dropPath + ": no caller name (" + NameLinesOf(kind) +
                   " empty): the call would be recorded under a blank name";
    RaiseError(kIllegalFunctionCall, ctx.EditText);
  }
}

// The Linux device of COM port n when the sysop names none.
std::string DefaultComDevice(int port) {
  return "/dev/ttyS" + std::to_string(port - 1);
}

// "/COMn=DEVICE" with n 1..4: sets the device and returns true.
bool TakeComSwitch(const std::string& argument, CommandLine& result) {
  const std::string upper = UpperAscii(argument);
  if (upper.size() < 7 || upper.compare(0, 4, "/COM") != 0 || upper[5] != '=') return false;
  const int port = upper[4] - '0';
  if (port < 1 || port > kMaxComPort) return false;
  result.comDevice[port] = argument.substr(6);
  return true;
}

// "/IDLE=MINUTES": 0 to kMaxIdleMinutes; anything else is kept as a wrong switch.
bool TakeIdleSwitch(const std::string& argument, CommandLine& result) {
  const std::string upper = UpperAscii(argument);
  if (!upper.starts_with("/IDLE=")) return false;
  const std::string value = upper.substr(6);
  const bool digits = !value.empty() && value.size() <= 4 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (digits && std::stoi(value) <= kMaxIdleMinutes) {
    result.idleMinutes = std::stoi(value);
  } else {
    result.badSwitch = argument + ": MINUTES must be a whole number from 0 (no limit) to " +
                       std::to_string(kMaxIdleMinutes);
  }
  return true;
}

int ClampToInt16(int value) {
  return std::clamp(value, int{INT16_MIN}, int{INT16_MAX});
}

// Opens a link with one of the back ends start-up was handed; none at all is a link
// that cannot be opened. A port or handle that cannot be the caller's link is an illegal
// function call.
template <typename Opener, typename... Args>
std::unique_ptr<CallerLink> OpenLink(const Opener& opener, Args&&... args) {
  if (!opener) RaiseError(kIllegalFunctionCall, "no caller link can be opened in this program");
  return opener(std::forward<Args>(args)...);
}

// Why an inherited descriptor cannot be the caller's link (empty: it can): a telnet
// line must be a socket, a serial one a terminal or a socket. `where` names the drop
// file's lines.
std::string InheritedLinkProblem(const std::string& where, bool telnet, int handle) {
  if (handle < 0) return where + "no descriptor to inherit";
  const DescriptorKind kind = KindOf(handle);
  if (kind == DescriptorKind::Closed) return where + "not an open descriptor";
  if (kind == DescriptorKind::Unexaminable) return where + "cannot be examined";
  const bool socket = kind == DescriptorKind::Socket;
  if (telnet && !socket) return where + "not a socket";
  if (!telnet && !socket && kind != DescriptorKind::Terminal) {
    return where + "neither a terminal nor a socket";
  }
  return {};
}

// Opens an inherited descriptor as the caller's link, or raises error 5 with the reason.
void OpenInheritedLink(DoorContext& ctx, const std::string& where, int handle, bool telnet,
                       bool telnetNegotiation) {
  // Before anything can fail: the sysop's words must not reach this descriptor.
  NoteCallerDescriptor(ctx, handle);
  const std::string problem = InheritedLinkProblem(where, telnet, handle);
  if (!problem.empty()) {
    ctx.EditText = problem;
    RaiseError(kIllegalFunctionCall, problem);
  }
  ctx.SetLink(OpenLink(ctx.linkOpeners.inherited, handle, telnet, telnet && telnetNegotiation));
  ctx.ComPort = 1;
}

// The caller's link named by a DOOR32.SYS: comm type 0 local, 1 serial, 2 telnet.
void OpenDoor32Link(DoorContext& ctx, const DropFileInfo& info, bool telnetNegotiation) {
  const int type = info.door32CommType;
  if (type == 0) {
    ctx.ComPort = 0;
    return;
  }
  if (type != 1 && type != 2) {
    ctx.EditText = "DOOR32.SYS comm type " + std::to_string(type) + " is not supported";
    RaiseError(kIllegalFunctionCall, ctx.EditText);
  }
  OpenInheritedLink(ctx,
                    "DOOR32.SYS comm type " + std::to_string(type) + ", handle " +
                        std::to_string(info.door32Handle) + ": ",
                    info.door32Handle, type == 2, telnetNegotiation);
}

// A BBSDEV.DRP of another format version than 1.x may mean other things by its lines.
void CheckBbsDevVersion(DoorContext& ctx, const DropFileInfo& info) {
  const std::string& version = info.bbsDevVersion;
  if (version == "1" || version.starts_with("1.")) return;
  ctx.EditText = "BBSDEV.DRP version " + version + " is not supported";
  RaiseError(kIllegalFunctionCall, ctx.EditText);
}

// The caller's link named by a BBSDEV.DRP: local, stdio, an inherited socket (a telnet
// line, as DOOR32.SYS comm type 2) or an inherited serial line.
void OpenBbsDevLink(DoorContext& ctx, const DropFileInfo& info, bool telnetNegotiation) {
  const std::string where = "BBSDEV.DRP link " + info.bbsDevLinkText + ", handle " +
                            std::to_string(info.bbsDevHandle) + ": ";
  switch (info.bbsDevLink) {
    case BbsDevLink::Local:
      ctx.ComPort = 0;
      return;
    case BbsDevLink::Stdio:
      NoteStandardIoCaller(ctx);
      ctx.SetLink(OpenLink(ctx.linkOpeners.stdio));
      ctx.ComPort = 1;
      return;
    case BbsDevLink::Socket:
      OpenInheritedLink(ctx, where, info.bbsDevHandle, true, telnetNegotiation);
      return;
    case BbsDevLink::Serial:
      OpenInheritedLink(ctx, where, info.bbsDevHandle, false, false);
      return;
    case BbsDevLink::Other:
      break;
  }
  ctx.EditText = "BBSDEV.DRP link " + info.bbsDevLinkText + " is not supported";
  RaiseError(kIllegalFunctionCall, ctx.EditText);
}

// The path in BBSDEV_DRP, the board's word for this call; nothing when it is unset or
// empty. Taken as it is: no %NAME% expansion, no blanks removed.
std::optional<std::string> BbsDevPathFromEnvironment() {
  const char* value = std::getenv(kBbsDevVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void OpenSerialLink(DoorContext& ctx, const CommandLine& commandLine) {
  if (ctx.ComPort < 0 || ctx.ComPort > kMaxComPort) {
    ctx.EditText = "COM port " + std::to_string(ctx.ComPort) + " has no device";
    RaiseError(kIllegalFunctionCall, ctx.EditText);
  }
  const std::string& named = commandLine.comDevice[ctx.ComPort];
  SerialOptions options;
  options.device = named.empty() ? DefaultComDevice(ctx.ComPort) : named;
  ctx.EditText = options.device;
  NoteCallerDevice(ctx, options.device);
  ctx.SetLink(OpenLink(ctx.linkOpeners.serial, options));
}

// Says something on standard error with the terminal given back first, so the text
// stays readable.
void TellSysop(DoorContext& ctx, const std::string& text) {
  ctx.console.Restore();
  std::fprintf(stderr, "tavi-on: %s\n", text.c_str());
  std::fflush(stderr);
}

// A door started without a configuration path tells the sysop how to start it; one
// with a switch it cannot take (a bad /COMn=, /IDLE=) ends with error 5 naming it.
void RefuseCommandLineWithoutAConfiguration(DoorContext& ctx, const CommandLine& commandLine) {
  if (commandLine.configPath.empty()) {
    TellSysop(ctx,
              "no configuration file named.\n"
              "usage: tavi-on CONFIGURATION-FILE [/FD] [/STDIO] [/COMn=DEVICE] [/DROP=PATH]\n"
              "               [/CP437 | /UTF8 | /CHARSET=NAME | /AUTO] [/MUSIC | /NOMUSIC]\n"
              "               [/NOTELNET] [/COMPACT] [/IDLE=MINUTES] [/TIMELIMIT]\n"
              "       tavi-on --help");
    throw ProgramEnd{2};
  }
  if (!commandLine.badSwitch.empty()) {
    ctx.EditText = commandLine.badSwitch;
    RaiseError(kIllegalFunctionCall, commandLine.badSwitch);
  }
}

// The configuration file's lines: 53 when it is missing, 62 when it is short.
DoorConfig ReadConfiguration(DoorContext& ctx, const std::string& path) {
  ctx.EditText = path;
  if (!FileExists(path)) RaiseError(kFileNotFound, path);
  DoorConfig config;
  config.lines = ReadTextLines(path, kConfigLinesRead, kMaxLineLength);
  if (config.lines.size() < kConfigLinesNeeded) RaiseError(kInputPastEnd, path);

  // Line 1 (the FOSSIL choice) and line 6 (the interrupt line) mean nothing on Linux;
  // line 6 is still expanded and read as the number it is.
  std::string interruptLine = config.lines[5];
  ExpandEnvironment(interruptLine);
  (void)DropFileNumber(interruptLine);
  return config;
}

// The path of the call's drop file. It keeps its case; DOS ignored blanks around a file
// name, and so does the door. A /DROP= path takes the place of line 7, which is read all
// the same. Without /DROP=, a BBSDEV.DRP the board names in BBSDEV_DRP (for this call)
// comes before line 7 (the same for every call).
std::string DropFilePath(const CommandLine& commandLine, const DoorConfig& config,
                         const std::optional<std::string>& bbsDevPath) {
  std::string dropPath;
  if (bbsDevPath) {
    dropPath = *bbsDevPath;
  } else {
    dropPath = Trim(commandLine.dropPath.value_or(config.lines[6]));
    ExpandEnvironment(dropPath);
  }
  return ResolvePathIgnoringCase(dropPath);
}

// The call's drop file: its kind and what it says.
struct CallersDropFile {
  DropFileKind kind = DropFileKind::None;
  DropFileInfo info;
};

// Reads the drop file into the caller's record (name, minutes left, port, screen size),
// refusing a call that names no caller. Its path stays in EditText: the link's errors
// are about it.
CallersDropFile ReadCallersDropFile(DoorContext& ctx, const CommandLine& commandLine,
                                    const DoorConfig& config) {
  const std::optional<std::string> bbsDevPath =
      commandLine.dropPath ? std::nullopt : BbsDevPathFromEnvironment();
  const std::string dropPath = DropFilePath(commandLine, config, bbsDevPath);
  ctx.EditText = dropPath;
  if (!FileExists(dropPath)) RaiseError(kFileNotFound, dropPath);

  const DropFileKind kind = bbsDevPath ? DropFileKind::BbsDev : DropFileKindFromPath(dropPath);
  DropFileInfo info;
  if (kind != DropFileKind::None) {
    const auto lines =
        ReadTextLines(dropPath, static_cast<size_t>(DropFileLineCount(kind)), kMaxLineLength);
    info = ParseDropFile(kind, lines);
  }
  if (kind == DropFileKind::BbsDev) {
    CheckBbsDevVersion(ctx, info);
    info.minutesLeft = BbsDevMinutesLeft(info, ctx.clock.UtcSeconds());
  }
  ctx.UserName = CallerNameField(info.userName);
  ctx.TimeLeft = ClampToInt16(info.minutesLeft);
  ctx.ComPort = ClampToInt16(info.comPort);
  ctx.callerTerminal.columns = info.columns;
  ctx.callerTerminal.rows = info.rows;
  RefuseCallerWithoutAName(ctx, kind, dropPath);
  return {kind, info};
}

// The caller's link: standard input/output with /STDIO, else the one the drop file names
// (none: local mode).
void OpenCallersLink(DoorContext& ctx, const CommandLine& commandLine,
                     const CallersDropFile& dropFile) {
  const DropFileInfo& info = dropFile.info;
  if (commandLine.stdioLink) {
    ctx.SetLink(OpenLink(ctx.linkOpeners.stdio));
    ctx.ComPort = 1;
  } else if (dropFile.kind == DropFileKind::Door32) {
    OpenDoor32Link(ctx, info, commandLine.terminal.telnetNegotiation);
  } else if (dropFile.kind == DropFileKind::BbsDev) {
    OpenBbsDevLink(ctx, info, commandLine.terminal.telnetNegotiation);
  } else if (ctx.ComPort != 0) {
    OpenSerialLink(ctx, commandLine);
  }
}

// Local mode is played at the console: without a terminal there is nobody to play.
void RefuseLocalModeWithoutATerminal(DoorContext& ctx) {
  if (ctx.ComPort != 0 || ctx.console.HasTerminal()) return;
  ctx.EditText = "local mode needs a terminal";
  TellSysop(ctx,
            "local mode needs a terminal (the drop file names no caller link; "
            "use /STDIO when standard input/output is the caller)");
  FatalError(ctx, kIllegalFunctionCall);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) result.text += ' ';
    result.text += UpperAscii(args[i]);
  }
  if (args.empty()) return result;
  result.configPath = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string upper = UpperAscii(args[i]);
    if (upper == "/FD") {
      result.fossil = true;
    } else if (upper == "/STDIO") {
      result.stdioLink = true;
    } else if (TakeCallerTerminalSwitch(upper, result.terminal)) {
      // the caller's terminal: character set, music, telnet negotiation
    } else if (upper.starts_with("/DROP=")) {
      result.dropPath = args[i].substr(6);
    } else if (upper == "/TIMELIMIT") {
      result.timeLimit = true;
    } else if (!TakeComSwitch(args[i], result) && !TakeIdleSwitch(args[i], result)) {
      result.unknown.push_back(args[i]);
    }
  }
  return result;
}

void ExpandEnvironment(
    std::string& text,
    const std::function<std::optional<std::string>(const std::string& name)>& lookup) {
  for (int expansions = 0; expansions < kMaxExpansions; ++expansions) {
    const auto open = text.find('%');
    if (open == std::string::npos) return;
    const auto close = text.find('%', open + 1);
    if (close == std::string::npos) return;
    const std::optional<std::string> value = lookup(text.substr(open + 1, close - open - 1));
    text.replace(open, close - open + 1, value.value_or(""));
  }
}

void ExpandEnvironment(std::string& text) {
  ExpandEnvironment(text, [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

DoorConfig DoorStartup(DoorContext& ctx, const CommandLine& commandLine) {
  ctx.CommandLine = commandLine.text;
  // The caller is there from the start: an error before the link is open must not reach
  // it either.
  if (commandLine.stdioLink) NoteStandardIoCaller(ctx);
  RefuseCommandLineWithoutAConfiguration(ctx, commandLine);
  SetCallLimits(ctx, commandLine.idleMinutes, commandLine.timeLimit);
  ClearScreen(ctx, 0);

  const DoorConfig config = ReadConfiguration(ctx, commandLine.configPath);
  const CallersDropFile dropFile = ReadCallersDropFile(ctx, commandLine, config);
  OpenCallersLink(ctx, commandLine, dropFile);
  RefuseLocalModeWithoutATerminal(ctx);
  // The drop file's character set counts unless a switch chose one.
  CallerTerminalSwitches terminal = commandLine.terminal;
  if (!terminal.charset) {
    if (const std::optional<CallerCharset> named = CallerCharsetFromName(dropFile.info.charset)) {
      terminal.charset = SwitchCharsetFor(*named);
    }
  }
  SetUpCallerTerminal(ctx, terminal);
  return config;
}

}  // namespace door

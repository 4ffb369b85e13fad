// What the sysop is told on standard error when a run ends on the fatal path: one line
// naming the error and ERROR.LOG, or, when ERROR.LOG could not take the record, the
// record itself. Nothing is ever written there while standard error is the caller's link.
#pragma once

#include <string>
#include <string_view>

namespace door {

class DoorContext;

// Notes that `fd` is, or is about to be, the caller's link (standard input and output
// under /STDIO, the DOOR32.SYS handle, the serial line), before anything can fail.
void NoteCallerDescriptor(DoorContext& ctx, int fd);
// Standard input and output are the caller's link (/STDIO): noted from the start of the
// run, before the hint file or the configuration can fail.
void NoteStandardIoCaller(DoorContext& ctx);
// The same for the device at `path` (the serial line).
void NoteCallerDevice(DoorContext& ctx, const std::string& path);

// True when standard error is one of the caller's files, or a TCP socket (a launcher such
// as inetd hands the caller's connection to all three standard descriptors, possibly
// before the door knows which descriptor its link is); false when it is not open at all.
bool StandardErrorIsCallerLink(const DoorContext& ctx);

// "tavi-on: error 53, File not found: /bbs/node/door32.sys": the program, the number, the
// handler's message without its final full stop, and the text that names what failed
// (control characters shown as "?").
std::string FatalErrorLine(std::string_view program, int number, std::string_view what);

// After the fatal path wrote (or failed to write) `record` to ERROR.LOG: unless standard
// error is the caller's link, prints the line above with "; see ERROR.LOG", or, when
// `logFailure` says why the log could not be written, the line with that reason and then
// the record's lines up to the command line. Never raises.
void TellSysopOfFatalError(const DoorContext& ctx, int number, const std::string& record,
                           const std::string& logFailure) noexcept;

}  // namespace door

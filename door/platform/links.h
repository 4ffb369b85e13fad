// The caller's link back ends of the system: a serial tty, an inherited descriptor
// (with or without telnet) and standard input/output.
#pragma once

#include <memory>
#include <string>

#include "door/ports/link.h"

namespace door {

// Serial tty: opened O_NOCTTY|O_NONBLOCK; raw input/output, RTS/CTS; speed, word size,
// parity and stop bits left as found; termios restored on close. DCD counts, and a port
// without modem lines is not a carrier loss; a pseudo-terminal's hang-up is the far side
// closing it. Throws DoorError when the device cannot be opened, and error 5 (naming
// /STDIO) when it is not a terminal or has CLOCAL set: its hang-up could not be seen.
std::unique_ptr<CallerLink> ComOpenSerial(const SerialOptions& options);

// Error 5, naming /STDIO, when standard input is a socket or a pipe: the caller's line
// was handed to the door there, and a COM port was chosen by mistake. The system's serial
// opener (SystemLinkOpeners) asks this before it opens the device.
void RefuseSerialWhenStandardInputIsTheCaller(const std::string& device);

// An already-open descriptor handed down by the BBS (DOOR32.SYS). When `telnet` is
// set, IAC commands are stripped from input and 255 is doubled on output; with
// `negotiate` too, the link asks for character mode and binary at once and answers the
// client's option commands (door/core/telnet_options.h). A socket gets TCP keepalive and
// TCP_USER_TIMEOUT. The link owns the descriptor.
std::unique_ptr<CallerLink> OpenInheritedLink(int fd, bool telnet, bool negotiate = false);

// Standard input/output as the caller's link; a terminal is put into raw mode (Ctrl-C
// is a key) and restored on close, and both descriptors are non-blocking while the
// link is open (their file status flags are put back on close). SIGPIPE is ignored.
std::unique_ptr<CallerLink> OpenStdioLink();

// The three above, for start-up.
LinkOpeners SystemLinkOpeners();

}  // namespace door

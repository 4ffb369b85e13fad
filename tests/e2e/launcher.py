#!/usr/bin/python3
"""Starts the door inside a terminal the way a BBS does for a telnet caller.

tmux gives its panes only descriptors 0-2, so the caller's socket cannot be handed
down from the test. This launcher runs in the pane instead: it connects to the test's
port on the loopback interface, writes DOOR32.SYS naming the connected socket's
descriptor (comm type 2, telnet), and replaces itself with the door, which inherits
that socket and the pane's terminal as its local console.

    launcher.py PORT DROP_FILE ALIAS MINUTES PID_FILE -- DOOR DOOR_ARGUMENTS...

PID_FILE receives the process id, which the door keeps, so that the test can make sure
the door has ended before it removes the working directory. Exit status 111 when the
test cannot be reached; otherwise the door's own status.
"""
import os
import socket
import sys

import support

CONNECT_TIMEOUT = support.STEP_TIMEOUT


def main(argv):
    if len(argv) < 8 or argv[6] != "--":
        sys.stderr.write(__doc__)
        return 2
    port, drop_path, alias, minutes = int(argv[1]), argv[2], argv[3], int(argv[4])
    pid_path, command = argv[5], argv[7:]
    with open(pid_path, "w", encoding="ascii") as pid_file:
        pid_file.write("%d\n" % os.getpid())
    try:
        line = socket.create_connection(("127.0.0.1", port), timeout=CONNECT_TIMEOUT)
    except OSError as error:
        sys.stderr.write("launcher: cannot reach 127.0.0.1:%d: %s\n" % (port, error))
        return 111
    line.settimeout(None)  # the door sets its own modes; hand it a blocking socket
    handle = line.detach()
    os.set_inheritable(handle, True)
    support.write_door32(drop_path, handle, alias, real_name="Real " + alias, minutes=minutes,
                         bbs="TAVI tmux BBS", user_record=7)
    os.execv(command[0], command)
    return 127  # not reached: execv raises when it fails


if __name__ == "__main__":
    sys.exit(main(sys.argv))

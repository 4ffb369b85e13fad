#!/usr/bin/python3
"""The caller's side driven through real clients, not only our own.

1. Telnet: the real telnet client of Debian (inetutils-telnet) runs under a pty this
   test controls and connects over the loopback interface to a small "BBS" here. The BBS
   accepts the connection, puts the client into character mode (WILL ECHO, WILL SGA,
   DO SGA, as boards do before they start a door) and hands the accepted socket down
   to the door through DOOR32.SYS (comm type 2, the descriptor number on line 2). What
   the client writes to its terminal (the pty) is the caller's screen.
2. Serial: a socat pty pair is the serial line. The door opens one end as COM1 (DOOR.SYS
   with COM1: and the switch /COM1=<pty>); a scripted terminal holds the other end.

In both the door runs in a private tmux server's 80x25 pane, which is its local console
(ncursesw). tmux panes pass only descriptors 0-2, so for the telnet case the pane runs
this file as a launcher that receives the accepted socket over a unix socket
(SCM_RIGHTS), writes DOOR32.SYS and replaces itself with the door.

The caller's bytes (ANSI music taken out, code page 437 decoded) feed a pyte terminal.
At every step rows 1-23 of the caller's terminal must equal rows 1-23 of the pane glyph
for glyph and colour for colour: two renderings made independently, one from what
reached the caller through the real client or line, one from the local console. The
screens are also checked against the texts the door is designed to show. Every wait is
bounded; all traffic is on the loopback interface or pty pairs.
"""
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import screens  # noqa: E402
import support  # noqa: E402

DOOR = support.program("tavi-on")
PYTHON = "/usr/bin/python3"
TELNET = "/usr/bin/telnet"
SOCAT = "/usr/bin/socat"

STEP_TIMEOUT = support.STEP_TIMEOUT  # for any one screen: only a hang or a mismatch trips it
POLL_INTERVAL = 0.08
SETTLE_POLLS = 2
TURNS = 3
MINUTES = 60

IAC, WILL, DO = 255, 251, 253
ECHO, SGA = 1, 3

TITLE_PROMPT = "PRESS ANY KEY"
SWITCH_PROMPT = "SWITCH WITH? "
SCOREBOARD_TITLE = ("  T A V I - O N - G O    S C O R E B O A R D    F O R    T H I S    "
                    "M O N T H  ")
SCOREBOARD_PROMPT = "PRESS <X> TO SEE SCORES FOR A DIFFERENT DAY, OR ANY OTHER KEY TO EXIT"
PLAY_TITLE = "*   T A V I - O N - G O !  *"
FAREWELL_LINE = " Paradise by the dashboard light... "
CLIENT_GOODBYE = b"Connection closed by foreign host."


def lines_text(lines):
    return "".join(line + "\r\n" for line in lines)


def config_text(drop_path):
    return lines_text(["NO", "skipped", "skipped", "skipped", "skipped", "0", drop_path,
                       str(TURNS)])


def door_sys_text(name):
    """The first 20 lines of DOOR.SYS for a caller on COM1."""
    return lines_text(["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", name,
                       "Testville", "555-0100", "555-0101", "secret", "100", "1", "01-01-95",
                       str(MINUTES * 60), str(MINUTES), "GR"])


# --- the launcher (run inside the tmux pane) ----------------------------------------------


def launch(argv):
    """--launch UNIX_SOCKET DROP_FILE NAME PID_FILE -- DOOR ARGUMENTS...: receives the
    caller's socket, names it in DOOR32.SYS and becomes the door."""
    unix_path, drop_path, name, pid_path = argv[:4]
    command = argv[5:]
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as channel:
        channel.settimeout(STEP_TIMEOUT)
        channel.connect(unix_path)
        _, fds, _, _ = socket.recv_fds(channel, 16, 1)
    if not fds:
        sys.stderr.write("launcher: no socket came\n")
        return 111
    handle = fds[0]
    os.set_inheritable(handle, True)
    support.write_door32(drop_path, handle, name, real_name="Real " + name, minutes=MINUTES,
                         bbs="TAVI real-client BBS", user_record=7)
    with open(pid_path, "w") as pid_file:
        pid_file.write(str(os.getpid()))
    os.execv(command[0], command)
    return 127


# --- the door in a tmux pane --------------------------------------------------------------


class PaneDoor(support.DoorPane):
    """The door (or the launcher that becomes it) in a tmux pane of its own."""

    def __init__(self, workdir):
        super().__init__(workdir, "tavi-real")

    def start(self, command):
        self.start_pane(command)

    def close(self):
        self.close_pane()


def pane_environment():
    return "env TERM=screen-256color LC_ALL=C.UTF-8"


# --- the caller's side ----------------------------------------------------------------------


class CallerSide:
    """Reads what reaches the caller from `fd` into a pyte terminal (no telnet layer
    left: the real client or the serial line delivers plain data)."""

    def __init__(self):
        self.terminal = screens.CallerTerminal(telnet=False)
        self.fd = None
        self.reader = None
        self.cut = False  # the client's own closing message was reached

    def start_reading(self, fd):
        self.fd = fd
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.terminal.close()
                return
            if self.cut:
                continue
            at = data.find(CLIENT_GOODBYE)
            if at >= 0:  # the client's words, not the door's: the caller's screen ends here
                data = data[:at]
                if data.endswith(b"\r\n"):
                    data = data[:-2]
                self.cut = True
            self.terminal.feed(data)

    def send(self, keys):
        os.write(self.fd, keys.encode("cp437"))

    def cells(self):
        return self.terminal.cells()


class TelnetCaller(CallerSide):
    """The real telnet client under a pty; `connect` accepts its connection at the BBS
    and returns the accepted socket, already in character mode."""

    def __init__(self):
        super().__init__()
        self.process = None
        self.master = None

    def connect(self):
        with support.LoopbackListener() as listener:
            port = listener.port
            master, slave = pty.openpty()
            self.master = master
            # -8: an 8-bit data path (code page 437); -E: no escape character; -c: no
            # .telnetrc of whoever runs the tests.
            self.process = subprocess.Popen(
                [TELNET, "-8", "-E", "-c", "127.0.0.1", str(port)], stdin=slave, stdout=slave,
                stderr=slave, start_new_session=True,
                env={"TERM": "ansi", "PATH": "/usr/bin:/bin", "LC_ALL": "C"})
            os.close(slave)
            line = listener.accept()
        self._negotiate(line)
        self.start_reading(master)
        return line

    @staticmethod
    def _negotiate(line):
        """Character mode, as a board sets it up before it starts a door: the BBS will
        echo and suppresses go-ahead. The client's answers are read here (a board reads
        them too); anything later reaches the door, which strips it."""
        line.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA]))
        answers = b""
        deadline = time.monotonic() + 3.0  # answers after it reach the door, which strips them
        while answers.count(bytes([IAC])) < 3 and time.monotonic() < deadline:
            ready, _, _ = select.select([line], [], [], 0.1)
            if ready:
                data = line.recv(256)
                if not data:
                    raise AssertionError("the telnet client hung up during negotiation")
                answers += data

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
        if self.process is not None:
            self.process.wait(timeout=STEP_TIMEOUT)
        if self.master is not None:
            try:
                os.close(self.master)
            except OSError:
                pass
        if self.reader is not None:
            self.reader.join(timeout=5)


class SerialCaller(CallerSide):
    """A socat pty pair: `door_end` is the device the door opens as COM1; this side holds
    the other end as a plain terminal line."""

    def __init__(self):
        super().__init__()
        self.process = None
        self.door_end = None

    def open(self):
        self.process = subprocess.Popen(
            [SOCAT, "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        paths = []
        deadline = time.monotonic() + STEP_TIMEOUT
        while len(paths) < 2 and time.monotonic() < deadline:
            line = self.process.stderr.readline().decode("ascii", "replace")
            if not line:
                break
            match = re.search(r"PTY is (\S+)", line)
            if match:
                paths.append(match.group(1))
        if len(paths) < 2:
            raise AssertionError("socat did not make a pty pair")
        self.door_end = paths[0]
        fd = os.open(paths[1], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        self.start_reading(fd)

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
        if self.process is not None:
            self.process.wait(timeout=STEP_TIMEOUT)
            self.process.stderr.close()
        if self.fd is not None:
            try:
                os.close(self.fd)
            except OSError:
                pass
        if self.reader is not None:
            self.reader.join(timeout=5)


# --- the test ---------------------------------------------------------------------------


class RealClientsTest(unittest.TestCase):
    def setUp(self):
        for program in (DOOR, TELNET, SOCAT, shutil.which("tmux") or "tmux"):
            if not os.access(program, os.X_OK):
                self.fail("%s is missing (the door: TAVI_BUILD_DIR; the others: "
                          "scripts/setup.sh)" % program)
        self.workdir = tempfile.mkdtemp(prefix="tavi-real-")
        self.addCleanup(shutil.rmtree, self.workdir, ignore_errors=True)
        self.door = PaneDoor(self.workdir)
        self.addCleanup(self.door.close)
        self.caller = None
        self.screens_compared = 0

    def settle(self, expect, what):
        """Waits until the caller's screen shows what `expect` looks for and both screens
        agree on rows 1-23 for SETTLE_POLLS polls in a row; returns the caller's cells."""
        deadline = time.monotonic() + STEP_TIMEOUT
        steady, last = 0, None
        while True:
            quiet = support.door_quiet(support.door_pid(self.door.pid_path))
            caller, pane = self.caller.cells(), self.door.pane()
            difference = screens.first_difference(caller, pane)
            if difference is None and expect(caller) and quiet:
                rows = caller[:23]
                steady = steady + 1 if rows == last else 1
                last = rows
                if steady >= SETTLE_POLLS:
                    self.screens_compared += 1
                    return caller
            else:
                steady, last = 0, None
            if time.monotonic() > deadline:
                detail = ("the screens differ at %s" % difference) if difference else "not shown"
                self.fail("waiting for %s: %s\ncaller's screen:\n%s\nconsole:\n%s\nstderr: %s"
                          % (what, detail, screens.screen_text(caller),
                             screens.screen_text(pane), self.door.stderr_text()))
            time.sleep(POLL_INTERVAL)

    def settle_on(self, text, row, col, what):
        return self.settle(lambda cells: screens.text_at(cells, row, col, len(text)) == text,
                           what)

    def play_a_call(self, name):
        """Title, the play screen, a draw switched into A, the scoreboard and back, Q,
        the scoreboard of a caller who leaves, the farewell: both screens agree at every
        step, and the screens hold the designed texts."""
        caller = self.caller
        cells = self.settle_on(TITLE_PROMPT, 21, 33, "the title screen")
        self.assertEqual(screens.text_at(cells, 9, 36, 12), "Version 1.55")
        caller.send(" ")
        cells = self.settle_on("   Draw Card?", 13, 5, "the play screen")
        self.assertEqual(screens.text_at(cells, 2, 5, len(PLAY_TITLE)), PLAY_TITLE)
        self.assertEqual(screens.text_at(cells, 7, 16, 18), name.upper()[:18].ljust(18))
        caller.send("\r")
        cells = self.settle_on(SWITCH_PROMPT, 13, 6, "the switch prompt")
        drawn = screens.text_at(cells, 16, 38, 2)
        caller.send("a")
        cells = self.settle_on(" DRAW CARD?     ", 13, 5, "the prompt after the switch")
        self.assertEqual(screens.text_at(cells, 14, 66, 2), drawn, "card A is the drawn card")
        caller.send("S")
        cells = self.settle_on(SCOREBOARD_PROMPT, 23, 6, "the scoreboard")
        self.assertEqual(screens.text_at(cells, 3, 1, 79), SCOREBOARD_TITLE)
        caller.send("q")
        self.settle_on(PLAY_TITLE, 2, 5, "the play screen again")
        caller.send("Q")
        self.settle_on(SCOREBOARD_PROMPT, 23, 6, "the scoreboard of a caller who leaves")
        caller.send("n")
        self.settle_on(FAREWELL_LINE, 12, 22, "the farewell")
        self.assertEqual(self.door.exit_status(), 0, self.door.stderr_text())
        with open(os.path.join(self.workdir, "TAVIPLAY.DAT"), "rb") as file:
            records = file.read().split(b"\r\n")[1:-1]
        self.assertEqual([record[:20] for record in records],
                         [name.upper().ljust(20).encode("cp437")])
        print("\nreal client %s: %d bytes reached the caller, %d screens compared with the "
              "console, 0 differences" % (self.id().rsplit(".", 1)[-1],
                                          len(self.caller.terminal.raw), self.screens_compared))

    def test_telnet_client_over_loopback(self):
        name = "Telnet Tess"
        self.caller = TelnetCaller()
        self.addCleanup(self.caller.close)
        line = self.caller.connect()
        unix_path = os.path.join(self.workdir, "launch.sock")
        channel = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(channel.close)
        channel.bind(unix_path)
        channel.listen(1)
        channel.settimeout(STEP_TIMEOUT)
        drop = os.path.join(self.workdir, "DOOR32.SYS")
        config = os.path.join(self.workdir, "tavi.cfg")
        with open(config, "w", encoding="ascii", newline="") as file:
            file.write(config_text(drop))
        launcher = " ".join(support.shell_quoted(part) for part in [
            PYTHON, os.path.abspath(__file__), "--launch", unix_path, drop, name,
            self.door.pid_path, "--", DOOR, config])
        self.door.start(pane_environment() + " " + launcher)
        try:
            handoff, _ = channel.accept()
        except socket.timeout:
            self.fail("the launcher in the pane never asked for the socket: %s"
                      % self.door.stderr_text())
        with handoff:
            socket.send_fds(handoff, [b"socket"], [line.fileno()])
        line.close()  # the door holds the caller's socket now
        self.play_a_call(name)

    def test_serial_line_on_a_pty_pair(self):
        name = "Serial Sam"
        self.caller = SerialCaller()
        self.addCleanup(self.caller.close)
        self.caller.open()
        drop = os.path.join(self.workdir, "DOOR.SYS")
        with open(drop, "w", encoding="cp437", newline="") as file:
            file.write(door_sys_text(name))
        config = os.path.join(self.workdir, "tavi.cfg")
        with open(config, "w", encoding="ascii", newline="") as file:
            file.write(config_text(drop))
        door = " ".join(support.shell_quoted(part)
                        for part in [DOOR, config, "/COM1=" + self.caller.door_end])
        # The inner shell writes its process id and becomes the door.
        inner = "echo $$ >%s; exec %s %s" % (support.shell_quoted(self.door.pid_path),
                                             pane_environment(), door)
        self.door.start("sh -c " + support.shell_quoted(inner))
        self.play_a_call(name)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--launch":
        sys.exit(launch(sys.argv[2:]))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

#!/usr/bin/python3
"""The caller's terminal of today: UTF-8 mode, the start-up question /AUTO, telnet
character mode with the real telnet client, and a client that refuses it.

1. UTF-8 (/UTF8): the door runs at a tmux pane (its local console) with the caller on
   its socket; the caller is a pyte terminal that decodes UTF-8. Title, play screen,
   a draw, both instruction pages, the scoreboard and the farewell: rows 1-23 of both
   agree cell for cell, every byte the caller got is UTF-8, and no music was sent.
2. /AUTO against a caller that answers the cursor position request as a UTF-8 terminal
   does, one that answers as a code page 437 terminal does (with music only when it
   answers device attributes as a CTerm terminal: then the door puts it into music mode
   2 first and back into mode 1 at the end), and one that never answers.
3. The real telnet client in a tmux pane (a UTF-8 terminal), started straight at
   tcpserver, which hands the door the socket (DOOR32.SYS comm type 2, handle 0): single
   keys reach the game without Enter, nothing is echoed over the screen, and the box
   drawing arrives whole (binary negotiated, no -8 given to the client).
4. A client that refuses every option: the door asks once, answers nothing of the
   refusals, refuses the client's own request once, and the call runs as ever; SI
   follows every SO of the music and no background goes out as 48-55.

Every wait is for a screen or a byte, bounded by a deadline.
"""
import codecs
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import screens  # noqa: E402
import support  # noqa: E402
import test_tmux_caller as tmux_caller  # noqa: E402

DOOR = support.program("tavi-on")
TELNET = "/usr/bin/telnet"
TCPSERVER = shutil.which("tcpserver") or "/usr/bin/tcpserver"

STEP_TIMEOUT = support.STEP_TIMEOUT  # only a hang or a mismatch trips it
POLL_INTERVAL = 0.08

IAC, WILL, WONT, DO, DONT = 255, 251, 252, 253, 254
BINARY, ECHO, SGA, NAWS = 0, 1, 3, 31
DOOR_REQUESTS = bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, BINARY,
                       IAC, DO, BINARY])
PROBE = b"\x1b[1;1H\xc3\xa9\x1b[6n"
PROBE_ERASE = b"\x1b[1;1H  \x1b[1;1H"  # sent once the door has its answer or has given up
BRIGHT_BACKGROUND = re.compile(rb"\x1b\[[0-9;]*(?<![0-9])(4[89]|5[0-5])m")


def lines_text(lines):
    return "".join(line + "\r\n" for line in lines)


def config_text(drop_path):
    return lines_text(["NO", "skipped", "skipped", "skipped", "skipped", "0", drop_path, "3"])


def door32_text(handle, name):
    return support.door32_text(handle, name, real_name="Real " + name,
                               bbs="TAVI terminals BBS", user_record=7)


def telnet_commands(raw):
    """The option commands (verb, option) in a telnet byte stream, in order."""
    commands, i = [], 0
    while i < len(raw):
        if raw[i] == IAC and i + 1 < len(raw):
            if raw[i + 1] == IAC:
                i += 2
                continue
            if raw[i + 1] in (WILL, WONT, DO, DONT) and i + 2 < len(raw):
                commands.append((raw[i + 1], raw[i + 2]))
                i += 3
                continue
        i += 1
    return commands


def assert_music_ends_with_si(test, raw):
    starts = [m.start() for m in re.finditer(rb"\x1b\[M", raw)]
    test.assertTrue(starts, "no music was sent")
    for at in starts:
        end = raw.find(b"\x0e", at)
        test.assertGreater(end, at, "music without SO")
        test.assertEqual(raw[end + 1:end + 2], b"\x0f", "no SI right after the SO at %d" % end)
    test.assertEqual(raw.count(b"\x0e"), raw.count(b"\x0e\x0f"))


# --- 1. UTF-8 at the console --------------------------------------------------------------


class Utf8CallerAtTheConsoleTest(tmux_caller.DoorAtTmuxTest):
    """The checks of test_tmux_caller with a UTF-8 caller: the same screens, glyph for
    glyph, now from UTF-8 bytes."""

    # The code page 437 cases run in test_tmux_caller itself.
    test_a_hand_played_to_the_end = None
    test_f1_at_the_console_records_the_hand_and_ends = None
    test_f1_at_the_title_screen_writes_no_player_file = None

    def open_call(self, term="screen-256color"):
        self.workdir = tempfile.mkdtemp(prefix="tavi-utf8-")
        terminal = screens.CallerTerminal(telnet=True, encoding="utf-8")
        self.call = tmux_caller.Call(self.workdir, term, door_args=["/utf8"], terminal=terminal)
        self.addCleanup(shutil.rmtree, self.workdir, ignore_errors=True)
        self.addCleanup(self.call.close)
        self.call.start()
        return self.call

    @support.on_one_date
    def test_every_screen_in_utf8_matches_the_console(self):
        call = self.open_call()
        self.pass_title()
        rack = self.first_play_screen()
        rack, score, _, _ = self.draw("b", rack, 11)
        call.send("I")
        call.settle(tmux_caller.shows_anywhere("pg 1/2"), "the first instruction page")
        call.send(" ")
        call.settle(tmux_caller.shows_anywhere("pg 2/2"), "the second instruction page")
        call.send(" ")
        call.settle_on("   Draw Card?", 13, 5, "the play screen after the instructions")
        call.send("S")
        cells = call.settle_on(tmux_caller.SCOREBOARD_PROMPT, 23, 6, "the scoreboard")
        self.assertIn("S C O R E B O A R D", screens.row_text(cells, 3))
        call.send("q")  # any other key than X leaves the scoreboard
        call.settle_on("*   T A V I - O N - G O !  *", 2, 5, "the play screen after the scoreboard")
        call.send("Q")
        self.leave_scoreboard()
        call.wait_line_closed()
        self.assertEqual(call.exit_status(), 0, call.stderr_text())
        cells = call.settle_on(tmux_caller.FAREWELL_LINE, 12, 22, "the farewell")
        self.assert_colours(cells, 12, 22, 36, 9, 0, "the closing line")

        raw = bytes(call.terminal.raw)
        raw.decode("utf-8")  # strict: every byte the caller got is UTF-8
        self.assertIn("\u2554\u2550".encode("utf-8"), raw)
        self.assertNotIn(b"\x1b[M", raw, "UTF-8 mode sends no music without /MUSIC")
        self.assertNotIn(b"\x0e", raw)
        self.assertEqual(call.terminal.music, [])
        self.assertIsNone(BRIGHT_BACKGROUND.search(raw))
        self.check_files(score)


# --- 2. /AUTO ------------------------------------------------------------------------------


class SocketCaller:
    """A door on one end of a socket pair (DOOR32.SYS comm type 2) and a pyte terminal on
    the other; `answers` makes the terminal answer cursor position requests and device
    attributes (as a VT102 does, or with `device_attributes`)."""

    def __init__(self, workdir, encoding, answers, door_args, refuse_options=False,
                 device_attributes=None):
        self.workdir = workdir
        self.terminal = screens.CallerTerminal(telnet=True, encoding=encoding,
                                               device_attributes=device_attributes)
        self.raw = bytearray()  # every byte from the door, telnet commands included
        self.refuse_options = refuse_options
        self._scanned = 0  # how far the door's bytes were looked through for requests
        # The terminal answered the probe only after the door had erased it: the door had
        # given up waiting before the answer was sent.
        self.answered_late = False
        self.ours, theirs = socket.socketpair()
        if answers:
            self.terminal._screen.write_process_input = self._answer
        drop = os.path.join(workdir, "DOOR32.SYS")
        with open(drop, "w", encoding="cp437", newline="") as file:
            file.write(door32_text(theirs.fileno(), "Auto Alice"))
        config = os.path.join(workdir, "tavi.cfg")
        with open(config, "w", encoding="ascii", newline="") as file:
            file.write(config_text(drop))
        self.stderr = open(os.path.join(workdir, "door.stderr"), "wb")
        self.process = subprocess.Popen(
            [DOOR, config] + list(door_args), cwd=workdir, stdin=subprocess.DEVNULL,
            stdout=self.stderr, stderr=self.stderr, pass_fds=(theirs.fileno(),),
            start_new_session=True)
        theirs.close()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _answer(self, text):
        probe = self.raw.find(PROBE)
        if probe >= 0 and self.raw.find(PROBE_ERASE, probe) >= 0:
            self.answered_late = True
        self.ours.sendall(text.encode("ascii"))

    def _read(self):
        while True:
            try:
                data = self.ours.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.terminal.close()
                return
            with self.terminal.changed:
                self.raw += data
                if self.refuse_options:
                    self._refuse()
            self.terminal.feed(data)

    def _refuse(self):
        """Answers every WILL of the door with DONT and every DO with WONT."""
        raw, i = self.raw, self._scanned
        while i < len(raw):
            if raw[i] != IAC:
                i += 1
                continue
            if i + 2 >= len(raw):
                break  # the rest of the command comes with the next bytes
            if raw[i + 1] == IAC:
                i += 2
                continue
            if raw[i + 1] in (WILL, DO):
                verb = DONT if raw[i + 1] == WILL else WONT
                self.ours.sendall(bytes([IAC, verb, raw[i + 2]]))
            i += 3 if raw[i + 1] in (WILL, WONT, DO, DONT) else 2
        self._scanned = i

    def send(self, data):
        self.ours.sendall(data)

    def wait_for(self, text, row, what):
        with self.terminal.changed:
            ok = self.terminal.changed.wait_for(
                lambda: text in screens.row_text(self.terminal.cells(), row)
                or self.terminal.closed, STEP_TIMEOUT)
        cells = self.terminal.cells()
        if not ok or text not in screens.row_text(cells, row):
            raise AssertionError("no %s; caller's screen:\n%s" % (what, screens.screen_text(cells)))
        return cells

    def wait_closed(self):
        with self.terminal.changed:
            if not self.terminal.changed.wait_for(lambda: self.terminal.closed, STEP_TIMEOUT):
                raise AssertionError("the door never closed the line")
        return self.process.wait(timeout=STEP_TIMEOUT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.stderr.close()
        try:
            self.ours.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.ours.close()
        self.reader.join(timeout=5)


class AutoTest(unittest.TestCase):
    def setUp(self):
        if not os.access(DOOR, os.X_OK):
            self.fail("no door program at %s (TAVI_BUILD_DIR)" % DOOR)

    def caller(self, encoding, answers, door_args=("/auto",), refuse_options=False,
               device_attributes=None):
        workdir = tempfile.mkdtemp(prefix="tavi-auto-")
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        caller = SocketCaller(workdir, encoding, answers, door_args, refuse_options,
                              device_attributes)
        self.addCleanup(caller.close)
        return caller

    def title(self, caller):
        cells = caller.wait_for("PRESS ANY KEY", 21, "title")
        # Nothing of the probe is left: row 1 is blank, the title's box is where it was.
        self.assertEqual(screens.row_text(cells, 1).strip(), "")
        self.assertEqual(screens.text_at(cells, 4, 9, 2), "\u2554\u2550")
        raw = bytes(caller.raw)
        self.assertEqual(raw.count(PROBE), 1)
        self.assertLess(raw.find(PROBE), raw.find(b"\x1b[2J"))
        return raw

    def test_a_utf8_terminal_gets_utf8_and_no_music(self):
        # The door waits 1.5 s of real time for the answer. A machine too busy to run this
        # terminal for that long makes it answer after the door has given up (and erased
        # the probe), which by design means code page 437: only such a call is made again.
        for _ in range(3):
            caller = self.caller("utf-8", answers=True)
            caller.wait_for("PRESS ANY KEY", 21, "title")
            if not caller.answered_late:
                break
            print("the terminal answered after the door had given up; calling again")
        self.assertFalse(caller.answered_late, "three calls in a row answered too late")
        raw = self.title(caller)
        after = raw[raw.find(PROBE) + len(PROBE):]
        after.decode("utf-8")
        self.assertIn("\u2554".encode("utf-8"), after)
        self.assertNotIn(b"\x1b[M", raw)

    def test_a_cterm_terminal_gets_code_page_437_and_music_in_its_music_mode(self):
        caller = self.caller("cp437", answers=True,
                             device_attributes="\x1b[=67;84;101;114;109;1;332c")
        raw = self.title(caller)
        self.assertIn(b"\xc9\xcd\xcd", raw)
        self.assertNotIn("\u2554".encode("utf-8"), raw)
        caller.send(b" ")
        caller.wait_for("Draw Card?", 13, "the play screen")
        raw = bytes(caller.raw)
        self.assertIn(b"\x1b[=2M\x1b[MS T 120", raw)
        caller.send(b"Q")
        caller.wait_for(tmux_caller.SCOREBOARD_PROMPT, 23, "the scoreboard of a caller who leaves")
        caller.send(b"n")
        self.assertEqual(caller.wait_closed(), 0)
        raw = bytes(caller.raw)
        # Mode 2 before the first music, mode 1 after the last, once each.
        self.assertEqual(caller.terminal.cterm_modes, [b"\x1b[=2M", b"\x1b[=1M"])
        self.assertLess(raw.rfind(b"\x1b[M"), raw.find(b"\x1b[=1M"))
        self.assertEqual(len(caller.terminal.music), 2)
        assert_music_ends_with_si(self, raw)

    def test_a_code_page_437_terminal_that_plays_no_music_gets_none(self):
        caller = self.caller("cp437", answers=True)  # device attributes as a VT102
        raw = self.title(caller)
        self.assertIn(b"\xc9\xcd\xcd", raw)
        caller.send(b" ")
        caller.wait_for("Draw Card?", 13, "the play screen")
        raw = bytes(caller.raw)
        self.assertNotIn(b"\x1b[M", raw)
        self.assertNotIn(b"\x1b[=", raw)

    def test_a_terminal_that_never_answers_gets_code_page_437(self):
        caller = self.caller("cp437", answers=False)
        raw = self.title(caller)  # the door's own limit decides: waited for the title
        self.assertIn(b"\xc9\xcd\xcd", raw)

    def test_a_client_that_refuses_every_option_changes_nothing(self):
        caller = self.caller("cp437", answers=False, door_args=(), refuse_options=True)
        caller.send(bytes([IAC, WILL, NAWS]))  # and asks for one of its own
        caller.wait_for("PRESS ANY KEY", 21, "title")
        caller.send(b" ")
        caller.wait_for("Draw Card?", 13, "the play screen")
        caller.send(b"Q")
        caller.wait_for(tmux_caller.SCOREBOARD_PROMPT, 23, "the scoreboard of a caller who leaves")
        caller.send(b"n")
        self.assertEqual(caller.wait_closed(), 0)
        raw = bytes(caller.raw)
        self.assertTrue(raw.startswith(DOOR_REQUESTS), raw[:20])
        # The requests once, the refusal of NAWS once; the refusals are not answered.
        self.assertEqual(telnet_commands(raw),
                         telnet_commands(DOOR_REQUESTS) + [(DONT, NAWS)])
        assert_music_ends_with_si(self, raw)
        self.assertIsNone(BRIGHT_BACKGROUND.search(raw))
        self.assertIn(b"\x1b[1;34;40mPRESS ANY KEY", raw)


# --- 3. The real telnet client behind tcpserver ------------------------------------------


def listening_port(pid):
    """The TCP port process `pid` listens on, or None: its socket descriptors looked up in
    /proc/net/tcp by inode."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
    except OSError:
        return None
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if state == "0A" and inode in inodes:
                return int(local.split(":")[1], 16)
    return None


class TelnetBehindTcpserverTest(unittest.TestCase):
    def setUp(self):
        for program in (DOOR, TELNET, TCPSERVER, shutil.which("tmux") or "tmux"):
            if not os.access(program, os.X_OK):
                self.fail("%s is missing (scripts/setup.sh installs it)" % program)
        self.workdir = tempfile.mkdtemp(prefix="tavi-tcpserver-")
        self.addCleanup(shutil.rmtree, self.workdir, ignore_errors=True)
        self.server = "tavi-telnet-%d-%d" % (os.getpid(), time.monotonic_ns())

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-f", "/dev/null", "-L", self.server, *args],
                                capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise AssertionError("tmux %s: %s" % (args[0], result.stderr.strip()))
        return result.stdout

    def pane(self):
        return screens.parse_capture(self.tmux("capture-pane", "-p", "-e", "-N", "-t", "caller"))

    def pid_path(self):
        return os.path.join(self.workdir, "door.pid")

    def settle(self, expect, what):
        """The client's screen once it shows what is expected, the door is quiet (asleep
        in its wait, or ended: it has written all it has) and two captures agree."""
        deadline = time.monotonic() + STEP_TIMEOUT
        last, steady = None, 0
        while True:
            quiet = support.door_quiet(support.door_pid(self.pid_path()))
            cells = self.pane()
            if expect(cells) and quiet:
                steady = steady + 1 if cells == last else 1
                last = cells
                if steady >= 2:
                    return cells
            else:
                steady, last = 0, None
            if time.monotonic() > deadline:
                self.fail("no %s; the telnet client's screen:\n%s\ndoor: %s"
                          % (what, screens.screen_text(cells), self.door_stderr()))
            time.sleep(POLL_INTERVAL)

    def door_stderr(self):
        try:
            with open(os.path.join(self.workdir, "tcpserver.stderr"), "rb") as file:
                return file.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def start_tcpserver(self):
        drop = os.path.join(self.workdir, "DOOR32.SYS")
        with open(drop, "w", encoding="cp437", newline="") as file:
            file.write(door32_text(0, "Tess Telnet"))  # tcpserver's socket is descriptor 0
        config = os.path.join(self.workdir, "tavi.cfg")
        with open(config, "w", encoding="ascii", newline="") as file:
            file.write(config_text(drop))
        log = open(os.path.join(self.workdir, "tcpserver.stderr"), "wb")
        # Port 0: the system picks a free port as tcpserver binds, so no other process can
        # take it first; the port is read back from tcpserver's listening socket.
        server = subprocess.Popen(
            [TCPSERVER, "-q", "-H", "-R", "-c", "1", "127.0.0.1", "0",
             # the connection's shell notes its pid and becomes the door, so the test can
             # tell when the door has written all it has (support.door_quiet)
             "/bin/sh", "-c", 'echo $$ > "$0"; exec "$@"', self.pid_path(), DOOR, config,
             "/UTF8"], cwd=self.workdir, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            start_new_session=True)
        log.close()
        self.addCleanup(self._stop, server)
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            port = listening_port(server.pid)
            if port is not None:
                return port
            if server.poll() is not None or time.monotonic() > deadline:
                self.fail("tcpserver is not listening: %s" % self.door_stderr())
            time.sleep(POLL_INTERVAL)

    @staticmethod
    def _stop(server):
        try:
            os.killpg(server.pid, 9)  # tcpserver and the door it started
        except ProcessLookupError:
            pass
        server.wait()

    @support.on_one_date
    def test_single_keys_no_echo_and_whole_glyphs(self):
        port = self.start_tcpserver()
        # No -8: the 8-bit path comes from the binary option the door negotiates.
        command = "env TERM=screen-256color LC_ALL=C.UTF-8 %s -e '^]' 127.0.0.1 %d; exec sleep 600" % (
            TELNET, port)
        self.tmux("new-session", "-d", "-s", "caller", "-x", "80", "-y", "25", "sh", "-c", command,
                  ";", "set-option", "-s", "escape-time", "0", ";",
                  "set-option", "-g", "status", "off")
        self.addCleanup(lambda: subprocess.run(
            ["tmux", "-f", "/dev/null", "-L", self.server, "kill-server"], capture_output=True))
        self.settle(lambda c: screens.text_at(c, 21, 33, 13) == "PRESS ANY KEY", "the title")
        self.tmux("send-keys", "-t", "caller", "-l", " ")  # one key, no Enter
        cells = self.settle(lambda c: screens.text_at(c, 13, 5, 13) == "   Draw Card?",
                            "the play screen")
        rack = tmux_caller.rack_of(cells)
        expected = tmux_caller.play_screen(tmux_caller.hand_values("TESS TELNET", rack))
        for row in range(1, 24):
            self.assertEqual(screens.row_text(cells, row), expected[row - 1],
                             "row %d\n%s" % (row, screens.screen_text(cells)))
        self.tmux("send-keys", "-t", "caller", "Enter")
        self.settle(lambda c: screens.text_at(c, 13, 6, 13) == "SWITCH WITH? ", "the switch prompt")
        self.tmux("send-keys", "-t", "caller", "-l", "a")
        cells = self.settle(lambda c: screens.text_at(c, 16, 18, 2) == "14", "the switch")
        self.assertEqual(screens.text_at(cells, 13, 1, 34),
                         "  \u2551  DRAW CARD?     " + " " * 13 + "\u2551")
        self.assertEqual(screens.row_text(cells, 1), tmux_caller.FRAME_TOP)
        self.assertNotIn("\ufffd", screens.screen_text(cells))
        # The client's own account: character at a time, the door echoes.
        self.tmux("send-keys", "-t", "caller", "C-]")
        self.settle(lambda c: any("telnet>" in screens.row_text(c, r) for r in range(1, 26)),
                    "the telnet client's prompt")
        self.tmux("send-keys", "-t", "caller", "-l", "status")
        self.tmux("send-keys", "-t", "caller", "Enter")
        cells = self.settle(lambda c: any("character mode" in screens.row_text(c, r)
                                          for r in range(1, 26)), "the client's status")
        status = screens.screen_text(cells)
        self.assertIn("Operating in single character mode", status)
        self.assertIn("Remote character echo", status)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

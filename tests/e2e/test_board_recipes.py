#!/usr/bin/python3
"""The launch recipes of the sysop's guide (docs/SYSOP.md), each through a small relay that
does to the door's bytes what that board does, and the caller's screen compared cell for
cell with the door straight on an 80x25 terminal.

The door is build/fixed_deal_door (tavi-on with one fixed deck, so two calls show the same
screens); the caller is a pyte terminal. The relay ("the board") starts the door on the
link the board gives it and carries the bytes both ways, changing them on the way to the
caller as the board does:

1. Synchronet, ENiGMA (encoding cp437) and Magicka (Codepage CP437) run the door on stdio
   and turn its code page 437 into UTF-8 for a UTF-8 caller: the door with no character
   set switch looks right through it; with /UTF8 it is translated twice. With the
   translation off (Synchronet "binary", ENiGMA encoding utf8 for a UTF-8 caller) /UTF8
   is right; ENiGMA with encoding utf8 turns the door's UTF-8 into code page 437 for a
   code page 437 caller, which looks right too.
2. Synchronet's socket doors: a loopback socket already telnet-decoded, DOOR32.SYS comm
   type 2 (or a BBSDEV.DRP naming a socket), and every 0xFF the door sends doubled. The
   door's own negotiation then reaches the caller as text; with /NOTELNET nothing but
   the picture does.
3. WWIV: a pseudo-terminal fixed at 80x25 and a relay in text mode that turns LF into
   CR LF. The door's default stream sends no LF, so it looks right through it. (/COMPACT
   through such a relay is not checked here.)
4. Mystic (Linux): stdio redirected to pipes, not a terminal. ENiGMA's io: socket: the
   board listens on a loopback port for the door to connect back, and a bridge (socat,
   its connection left to the door as standard input and output) connects; the board's
   socket is telnet-decoded, its DOOR32.SYS names no descriptor (comm type 2, handle -1).
5. A pseudo-terminal of the caller's size (Synchronet sizes it so): at 100x30 the door's
   picture is right in the top-left 80x25 and the rest stays blank; /AUTO there learns
   the size and says nothing, and at 60x20 it tells the caller once and plays on after a
   key.

Every wait is for a screen, bounded by a deadline; a screen counts once the door sleeps in
its wait and the relay has found nothing more to carry.
"""
import codecs
import datetime
import fcntl
import functools
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import screens  # noqa: E402
import support  # noqa: E402

DOOR = support.program("fixed_deal_door")
STEP_TIMEOUT = support.STEP_TIMEOUT
POLL = 0.05
NAME = "Tess Telnet"

TITLE = ("PRESS ANY KEY", 21, 33)
TITLE_TOP = "\u2554\u2550\u2550\u2550"  # the title box's top left, row 4 column 9
PLAY = ("   Draw Card?", 13, 5)
DOOR_REQUESTS = bytes([255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0])


def lines_text(lines):
    return "".join(line + "\r\n" for line in lines)


def config_text(drop_path):
    return lines_text(["NO", "", "", "", "", "0", drop_path, "3"])


def door_sys_text():
    return lines_text(["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", NAME, "Testville",
                       "555-0100", "555-0101", "secret", "100", "1", "01-01-95", "3600", "60",
                       "GR"])


def bbsdev_text(link, handle, columns=80, rows=25, charset="IBM437"):
    """A BBSDEV.DRP as a board writes it: the logoff an hour from now, in UTC."""
    logoff = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=1))
    return lines_text(["1.0", link, handle, NAME, "0c8c2b8e-5e14-4c1e-9d0e-6a3f3c2d1b00",
                       str(columns), str(rows), "Y", "N", "", logoff.strftime("%Y-%m-%dT%H:%M:%SZ"),
                       charset, "en-US", "Synchronet 3.21", "TAVI recipes BBS", "Sysop", "90",
                       "1", "N"])


# --- what the boards do to the door's bytes -----------------------------------------------


class Unchanged:
    def __call__(self, data):
        return data


class Cp437ToUtf8:
    """The door's code page 437 as UTF-8 (control bytes and escape sequences as they are)."""

    def __call__(self, data):
        return data.decode("cp437").encode("utf-8")


class Utf8ToCp437:
    """The door's UTF-8 in code page 437, a character split over reads kept whole."""

    def __init__(self):
        self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")

    def __call__(self, data):
        return self.decoder.decode(data).encode("cp437", errors="replace")


class LfToCrLf:
    """A relay in text mode: every LF becomes CR LF."""

    def __init__(self):
        self.lf_seen = 0

    def __call__(self, data):
        self.lf_seen += data.count(b"\n")
        return data.replace(b"\n", b"\r\n")


class DoubledIac:
    """A telnet server's output side over an already decoded socket: 0xFF doubled."""

    def __call__(self, data):
        return data.replace(b"\xff", b"\xff\xff")


# --- the board ----------------------------------------------------------------------------


class Board:
    """Starts the door on its link, relays both ways and feeds the caller's terminal.

    link: "pty" (standard input/output on a pseudo-terminal of `size`), "pipes" (standard
    input/output on pipes), "socket" (an inherited socket named by the drop file) or
    "bridge" (the board listens on a loopback port and the door is started through a
    bridge that connects to it: socat, with the connection as the door's standard input
    and output).
    drop: "DOOR.SYS", "DOOR32.SYS" or "BBSDEV.DRP" (named by BBSDEV_DRP, line 7 naming
    another file). The terminal answers the door's questions (cursor position, device
    attributes) as pyte does."""

    def __init__(self, workdir, link, door_args=(), to_caller=None, encoding="cp437",
                 size=(80, 25), drop="DOOR.SYS", telnet_caller=False):
        self.workdir = workdir
        self.to_caller = to_caller or Unchanged()
        columns, rows = size
        self.terminal = screens.CallerTerminal(telnet=telnet_caller, encoding=encoding,
                                               columns=columns, rows=rows)
        self.terminal._screen.write_process_input = lambda text: self.send(text.encode("ascii"))
        self.from_door = bytearray()  # every byte the door sent, as it sent it
        self.idle_polls = 0  # the relay's looks that found nothing to carry
        self.lock = threading.Condition()
        self.stopped = False
        self.closed = False
        env = dict(os.environ)
        env.pop("BBSDEV_DRP", None)
        args = [os.path.join(workdir, "tavi.cfg")] + list(door_args)
        pass_fds = ()
        stdin = stdout = subprocess.DEVNULL
        if link == "pty":
            self.fd, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            stdin = stdout = slave
            self.write_fd = self.fd
            handle = ""
        elif link == "pipes":
            door_in, self.write_fd = os.pipe()
            self.fd, door_out = os.pipe()
            stdin, stdout = door_in, door_out
            handle = ""
        elif link == "bridge":
            listener = support.LoopbackListener()
            handle = "-1"  # as the board writes it: the door is given no descriptor
        else:
            ours, theirs = socket.socketpair()
            self.fd = self.write_fd = ours.detach()
            pass_fds = (theirs.fileno(),)
            handle = str(theirs.fileno())
        if link not in ("socket", "bridge") and drop != "BBSDEV.DRP":
            args.append("/STDIO")
        line7 = os.path.join(workdir, "DOOR.SYS")
        if drop == "DOOR.SYS":
            self.write("DOOR.SYS", door_sys_text())
        elif drop == "DOOR32.SYS":
            line7 = os.path.join(workdir, "DOOR32.SYS")
            self.write("DOOR32.SYS", support.door32_text(handle, NAME, bbs="TAVI recipes BBS"))
        else:
            env["BBSDEV_DRP"] = os.path.join(workdir, "node1.drp")
            self.write("node1.drp", bbsdev_text({"pty": "stdio", "pipes": "stdio"}.get(link, link),
                                                handle, columns, rows))
        self.write("tavi.cfg", config_text(line7))
        self.stderr = open(os.path.join(workdir, "door.stderr"), "wb")
        command = [DOOR] + args
        if link == "bridge":
            # nofork: socat runs the door in its own place, on the connection it made.
            command = [shutil.which("socat"), "TCP:127.0.0.1:%d" % listener.port,
                       "EXEC:%s,nofork" % " ".join(command)]
        self.process = subprocess.Popen(command, cwd=workdir, stdin=stdin, stdout=stdout,
                                        stderr=self.stderr, pass_fds=pass_fds, env=env,
                                        start_new_session=True)
        if link == "bridge":
            try:
                self.fd = self.write_fd = listener.accept().detach()
            finally:
                listener.close()
        elif link == "pty":
            os.close(slave)
        elif link == "pipes":
            os.close(door_in)
            os.close(door_out)
        else:
            theirs.close()
        self.relay = threading.Thread(target=self._relay, daemon=True)
        self.relay.start()

    def write(self, name, text):
        with open(os.path.join(self.workdir, name), "w", encoding="utf-8", newline="") as file:
            file.write(text)

    def _relay(self):
        while not self.stopped:
            try:
                ready, _, _ = select.select([self.fd], [], [], POLL)
                data = os.read(self.fd, 65536) if ready else None
            except OSError:
                data = b""
            if data is None:
                with self.lock:
                    self.idle_polls += 1
                    self.lock.notify_all()
                continue
            if not data:
                self.terminal.close()
                with self.lock:
                    self.stopped = True
                    self.lock.notify_all()
                return
            with self.lock:
                self.from_door += data
            self.terminal.feed(self.to_caller(data))

    def send(self, data):
        try:
            os.write(self.write_fd, data)
        except OSError:
            pass  # the door is gone; the test sees that by itself

    def settle(self, text, row, col, what):
        """The caller's cells once `text` stands at (row, col), the door sleeps in its wait
        and the relay has since found nothing more to carry."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            cells = self.terminal.cells()
            if screens.text_at(cells, row, col, len(text)) == text and self.quiet():
                with self.lock:
                    seen = self.idle_polls
                    self.lock.wait_for(lambda: self.idle_polls >= seen + 2 or self.stopped,
                                       STEP_TIMEOUT)
                cells = self.terminal.cells()
                if screens.text_at(cells, row, col, len(text)) == text and self.quiet():
                    return cells
            time.sleep(POLL)
        raise AssertionError("no %s on the caller's screen:\n%s\ndoor's standard error: %s"
                             % (what, screens.screen_text(self.terminal.cells(),
                                                          range(1, self.terminal.rows + 1)),
                                self.door_stderr()))

    def quiet(self):
        return support.door_quiet(self.process.pid)

    def door_stderr(self):
        with open(os.path.join(self.workdir, "door.stderr"), "rb") as file:
            return file.read().decode("utf-8", errors="replace")

    def close(self):
        """Hangs up: the door sees its link close and ends; one that lingers is killed."""
        if self.closed:
            return
        self.closed = True
        for fd in {self.fd, self.write_fd}:
            os.close(fd)
        try:
            self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stopped = True
        self.relay.join(timeout=5)
        self.stderr.close()


def title_and_play_screens(board):
    title = board.settle(*TITLE, "title")
    board.send(b" ")
    play = board.settle(*PLAY, "play screen")
    return title, play


@functools.lru_cache(maxsize=None)
def reference():
    """The title and the play screen of the door straight on an 80x25 code page 437
    terminal: what every recipe must show."""
    workdir = tempfile.mkdtemp(prefix="tavi-recipe-reference-")
    try:
        board = Board(workdir, "pty")
        try:
            return title_and_play_screens(board)
        finally:
            board.close()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def without_the_date(cells):
    """The cells with the play screen's date (row 4, columns 19-28) blanked: a call may
    begin on another day than the reference."""
    row = cells[3]
    if re.fullmatch(r"\d\d-\d\d-\d{4}", "".join(cell.glyph for cell in row[18:28])):
        cells = [list(r) for r in cells]
        for col in range(18, 28):
            cells[3][col] = cells[3][col]._replace(glyph=" ")
    return cells


def differing_rows(caller, expected, rows=screens.GAME_ROWS):
    return [row for row in rows
            if screens.first_difference(caller, expected, rows=[row]) is not None]


class RecipeTest(unittest.TestCase):
    def setUp(self):
        if not os.access(DOOR, os.X_OK):
            self.fail("no door program at %s (TAVI_BUILD_DIR)" % DOOR)

    def board(self, link, **options):
        workdir = tempfile.mkdtemp(prefix="tavi-recipe-")
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        board = Board(workdir, link, **options)
        self.addCleanup(board.close)
        return board

    def assert_looks_right(self, board, what):
        expected_title, expected_play = reference()
        title, play = title_and_play_screens(board)
        for name, cells, expected in (("title", title, expected_title),
                                      ("play screen", play, expected_play)):
            difference = screens.first_difference(without_the_date(cells),
                                                  without_the_date(expected))
            self.assertIsNone(difference, "%s, %s: %s" % (what, name, difference))
        return title, play

    # 1. Boards that translate code page 437 for UTF-8 callers.

    def test_a_translating_board_shows_the_doors_code_page_437_right(self):
        board = self.board("pty", to_caller=Cp437ToUtf8(), encoding="utf-8")
        self.assert_looks_right(board, "code page 437 turned into UTF-8 by the board")
        self.assertIn(b"\xc9\xcd", bytes(board.from_door), "the door sent code page 437")

    def test_utf8_behind_a_translating_board_is_translated_twice(self):
        board = self.board("pty", door_args=["/UTF8"], to_caller=Cp437ToUtf8(),
                           encoding="utf-8")
        expected_title, _ = reference()
        title = board.settle(*TITLE, "title")
        # The title box's corner, U+2554 (E2 95 94), shows as three code page 437 glyphs.
        self.assertEqual(screens.text_at(title, 4, 9, 3), "\u0393\u00f2\u00f6")
        wrong = differing_rows(title, expected_title)
        boxed = [row for row in screens.GAME_ROWS
                 if any(ord(cell.glyph) > 127 for cell in expected_title[row - 1])]
        self.assertTrue(boxed)
        self.assertTrue(set(boxed) <= set(wrong), "rows %s of %s are right" % (
            sorted(set(boxed) - set(wrong)), boxed))

    def test_utf8_with_the_translation_off_shows_right(self):
        board = self.board("pty", door_args=["/UTF8"], encoding="utf-8")
        self.assert_looks_right(board, "/UTF8, the board's translation off")

    def test_utf8_turned_into_code_page_437_by_the_board_shows_right(self):
        # ENiGMA with the door's encoding utf8, for a code page 437 caller.
        board = self.board("pty", door_args=["/UTF8"], to_caller=Utf8ToCp437())
        self.assert_looks_right(board, "/UTF8, the board turning UTF-8 into code page 437")

    # 2. A socket the board has telnet-decoded already.

    def test_a_decoded_socket_shows_the_doors_negotiation_as_text(self):
        board = self.board("socket", drop="DOOR32.SYS", to_caller=DoubledIac(),
                           telnet_caller=True)
        board.settle(*TITLE, "title")
        raw = bytes(board.terminal.raw)
        first_clear = raw.find(b"\x1b[2J")
        self.assertGreater(first_clear, 0)
        # Each IAC arrives doubled, so the caller's client takes the 15 bytes for text.
        self.assertEqual(raw[:len(DOOR_REQUESTS)], DOOR_REQUESTS)
        self.assertLess(len(DOOR_REQUESTS), first_clear)

    def test_notelnet_on_a_decoded_socket_shows_right(self):
        for drop in ("DOOR32.SYS", "BBSDEV.DRP"):
            with self.subTest(drop=drop):
                board = self.board("socket", drop=drop, door_args=["/NOTELNET"],
                                   to_caller=DoubledIac(), telnet_caller=True)
                self.assert_looks_right(board, "/NOTELNET, " + drop)
                self.assertNotIn(b"\xff", bytes(board.from_door))
                board.close()

    # 3. A relay in text mode (LF to CR LF) on a pseudo-terminal fixed at 80x25.

    def test_the_default_stream_through_a_text_mode_relay_shows_right(self):
        relay = LfToCrLf()
        board = self.board("pty", to_caller=relay)
        self.assert_looks_right(board, "LF turned into CR LF")
        self.assertEqual(relay.lf_seen, 0, "the default stream sends no LF")

    # 4. Redirected stdio: pipes.

    def test_stdio_on_pipes_shows_right(self):
        board = self.board("pipes")
        self.assert_looks_right(board, "standard input/output on pipes")

    def test_a_bridge_connecting_back_to_the_board_shows_right(self):
        # ENiGMA, io: socket: the recipe's switches on the bridge's connection.
        board = self.board("bridge", drop="DOOR32.SYS", door_args=["/STDIO", "/NOTELNET"],
                           to_caller=DoubledIac(), telnet_caller=True)
        self.assert_looks_right(board, "a bridge connecting back, /STDIO /NOTELNET")
        self.assertNotIn(b"\xff", bytes(board.from_door))

    def test_a_bbsdev_drop_file_on_pipes_shows_right(self):
        board = self.board("pipes", drop="BBSDEV.DRP")
        self.assert_looks_right(board, "BBSDEV.DRP naming stdio")

    # 5. A pseudo-terminal of the caller's size.

    def test_a_wide_terminal_shows_the_picture_in_its_top_left(self):
        board = self.board("pty", size=(100, 30))
        title, play = self.assert_looks_right(board, "a 100x30 terminal")
        for name, cells in (("title", title), ("play screen", play)):
            for row in range(1, 31):
                start = 81 if row <= 25 else 1
                self.assertEqual(screens.text_at(cells, row, start, 101 - start).strip(), "",
                                 "%s, row %d beyond the picture" % (name, row))

    def test_auto_learns_a_large_screen_and_says_nothing(self):
        board = self.board("pty", size=(100, 30), door_args=["/AUTO"])
        self.assert_looks_right(board, "/AUTO on a 100x30 terminal")
        raw = bytes(board.from_door)
        self.assertIn(b"\x1b[c\x1b[255B\x1b[255C\x1b[6n", raw)
        self.assertNotIn(b"Your screen is", raw)
        # pyte answers device attributes as a VT102: no CTerm, so no music.
        self.assertNotIn(b"\x1b[M", raw)
        self.assertEqual(board.terminal.cterm_modes, [])

    def test_auto_tells_a_small_screen_once_and_plays_on(self):
        board = self.board("pty", size=(60, 20), door_args=["/AUTO"])
        cells = board.settle("Press any key to play on.", 4, 1, "the small-screen notice")
        self.assertEqual(screens.text_at(cells, 1, 1, 23), "Your screen is 60 x 20.")
        notice_end = len(board.from_door)
        board.send(b"x")
        # The title follows on the clear screen (cut at 60 x 20), and the game waits for
        # a key as ever.
        cells = board.settle(TITLE_TOP, 4, 9, "the title after the notice")
        self.assertNotIn("Your screen", screens.screen_text(cells, range(1, 21)))
        after = bytes(board.from_door)[notice_end:]
        self.assertIn(b"PRESS ANY KEY", after)
        self.assertEqual(bytes(board.from_door).count(b"Your screen is"), 1)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

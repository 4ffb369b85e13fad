"""A scripted caller for the door build/tavi-on.

A Caller starts one door process in a given working directory (the directory the
door's data files live in) with its own configuration file and drop file, hands it
one end of the caller's line and plays the other end: the bytes the door sends are
decoded as code page 437, ANSI music (ESC [ M ... byte 14) is taken out and kept
aside, and the rest is fed to a pyte terminal of 80 x 25 cells. The caller waits for
texts on that screen, sends keys, reads the rack and the final score of a hand from
it, and keeps its own record of every hand it saw recorded.

Lines:
  "socketpair"  DOOR32.SYS comm type 2 naming one end of socket.socketpair(),
                passed down with pass_fds (as a BBS hands a telnet socket to a door)
  "tcp"         DOOR32.SYS comm type 2 naming a socket accepted on 127.0.0.1
  "serial"      DOOR.SYS with COM1: and the door's switch /COM1=<pty slave>; the caller
                holds the pty master (a serial line whose far side can hang up)

The door's standard input is /dev/null and its standard output is not a terminal,
so it runs headless (no local console). Every wait is bounded by a deadline.
"""
import os
import pty
import select
import socket
import subprocess
import threading
import time
import tty

import pyte

import support

BUILD_DIR = support.BUILD_DIR
DOOR = support.program("tavi-on")

# Texts of the screens, as the door draws them.
TITLE_PROMPT = "PRESS ANY KEY"
# The command prompt: "   Draw Card?" on a fresh play screen, " DRAW CARD?     " after a draw.
COMMAND_PROMPTS = ("Draw Card?", "DRAW CARD?")
SWITCH_PROMPT = "SWITCH WITH? "
FINAL_SCORE = "FINAL SCORE!"
ANOTHER_HAND = " ANOTHER HAND?"
NO_MORE_TURNS = " NO MORE TURNS TODAY!  "
OUT_OF_TURNS = "You are out of turns for this day."
MAKE_UP_QUESTION = "Do you want to make up a day?  Y/N?"
WHICH_DAY = "Which day?"
SCOREBOARD_PROMPT = "PRESS <X> TO SEE SCORES FOR A DIFFERENT DAY, OR ANY OTHER KEY TO EXIT"
WHICH_DAY_OF_MONTH = "Which Day of the Month?"
WAGER_OFFER = " Do you want to wager?"
WAGER_AMOUNT = " Wager how many points?"
BONUS_EVENT = "B O N U S    E V E N T"
FINISHED = " GREAT!  FINISHED!  ALL DONE!"
INSTRUCTIONS_PAGE_1 = "pg 1/2"
INSTRUCTIONS_PAGE_2 = "pg 2/2"
FAREWELL_LINE = "Paradise by the dashboard light..."
LIST_FULL = "Sorry, this month's player list is full."

# Card k (1 = A .. 10 = J) shows its number in the two cells at row 15-k, column 69-3k.
CARD_LETTERS = "ABCDEFGHIJ"


def card_cell(k):
    return 15 - k, 69 - 3 * k


MUSIC_START = b"\x1b[M"
MUSIC_END = 0x0E


def config_text(drop_file_path, turns_per_day):
    """The eight lines of the door's configuration file (line 7 the drop file, line 8
    the turns per day)."""
    lines = ["NO", "skipped line 2", "skipped line 3", "skipped line 4", "skipped line 5",
             "0", drop_file_path, str(turns_per_day)]
    return "".join(line + "\r\n" for line in lines)


def door_sys_text(name, minutes=60):
    """The 31-line DOOR.SYS of a caller on COM1."""
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", name, "Testville",
             "555-0100", "555-0101", "secret", "100", "1", "01-01-95", str(minutes * 60),
             str(minutes), "GR", "25", "N", "1", "", "", "", "", "", "", "", ""]
    return "".join(line + "\r\n" for line in lines)


class DoorGone(Exception):
    """The door closed the line while the caller was waiting for a screen."""


class Caller:
    """One caller on one node: a door process and the caller's end of its line."""

    def __init__(self, workdir, name, node, line="socketpair", turns_per_day=3,
                 program=None, program_args=(), env=None, minutes=60):
        self.workdir = workdir
        self.name = name
        self.node = node
        self.line = line
        self.node_dir = os.path.join(workdir, "node%02d" % node)
        os.makedirs(self.node_dir, exist_ok=True)
        self.turns_per_day = turns_per_day
        self.program = program or DOOR
        self.program_args = list(program_args)
        self.env = env
        self.minutes = minutes

        self.recorded = []     # (day, score) of every hand this caller saw recorded
        self.music = []        # the ANSI music strings the door sent, in order
        self.raw = bytearray()  # every byte received (after telnet undoubling)
        self.clears = 0        # clear-screen sequences seen so far
        self.closed = False    # the door closed its end of the line
        self.process = None

        self._screen = pyte.Screen(80, 25)
        self._stream = pyte.Stream(self._screen)
        self._lock = threading.Condition()
        self._pending = b""
        self._telnet_ff = False
        self._ours = None       # our end of the line (socket or pty master fd)
        self._slave = None      # a serial line's slave side, until the door opens it
        self._stop_reading = threading.Event()
        self._reader = None

    # --- starting and ending the door -------------------------------------------------

    def start(self):
        drop_path, door_fd, args = self._make_line()
        config_path = os.path.join(self.node_dir, "tavi.cfg")
        with open(config_path, "w", encoding="ascii", newline="") as config:
            config.write(config_text(drop_path, self.turns_per_day))
        env = dict(os.environ if self.env is None else self.env)
        env.pop("TERM", None)
        log = open(os.path.join(self.node_dir, "door.stderr"), "wb")
        try:
            self.process = subprocess.Popen(
                [self.program, config_path] + args + self.program_args, cwd=self.workdir,
                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                pass_fds=(door_fd,) if door_fd is not None else (), env=env,
                start_new_session=True)
        finally:
            log.close()
            if door_fd is not None and self.line != "serial":
                os.close(door_fd)
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()
        return self

    def _make_line(self):
        """Creates the line; returns the drop file's path, the descriptor the door
        inherits (or None) and extra command-line switches."""
        if self.line == "socketpair":
            ours, theirs = socket.socketpair()
            self._ours = ours
            door_fd = os.dup(theirs.fileno())
            theirs.close()
            return self._write_door32(door_fd), door_fd, []
        if self.line == "tcp":
            ours, theirs = support.connected_pair()
            self._ours = ours
            door_fd = os.dup(theirs.fileno())
            theirs.close()
            return self._write_door32(door_fd), door_fd, []
        if self.line == "serial":
            master, slave = pty.openpty()
            tty.setraw(master)
            slave_path = os.ttyname(slave)
            # The door opens the device by its name. Until it has, this end keeps the
            # slave open too: a master whose slave was never opened reads as hung up.
            self._slave = slave
            self._ours = master
            path = os.path.join(self.node_dir, "DOOR.SYS")
            with open(path, "w", encoding="latin-1", newline="") as drop:
                drop.write(door_sys_text(self.name, self.minutes))
            return path, None, ["/COM1=" + slave_path]
        raise ValueError("unknown line kind " + self.line)

    def _write_door32(self, door_fd):
        return support.write_door32(os.path.join(self.node_dir, "DOOR32.SYS"), door_fd,
                                    self.name, minutes=self.minutes)

    def hang_up(self):
        """Drops the line from the caller's side, as a caller's modem would."""
        if self.line == "serial":
            if self._ours is not None:
                # A read in progress would keep the master open: stop the reader first.
                self._stop_reading.set()
                if self._reader is not None and self._reader is not threading.current_thread():
                    self._reader.join(timeout=5)
                os.close(self._ours)
                self._ours = None
        elif self._ours is not None:
            try:
                self._ours.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._ours.close()
            self._ours = None

    def send_signal(self, number):
        self.process.send_signal(number)

    def wait_exit(self, timeout=60.0):
        """The door's exit status; raises when it is still running after `timeout`."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("node %d (%s) still running after %.0f s; screen:\n%s"
                                 % (self.node, self.name, timeout, self.text())) from None

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.kill()
        self.hang_up()
        if self._reader is not None:
            self._reader.join(timeout=5)
        if self._slave is not None:
            os.close(self._slave)
            self._slave = None

    def stderr_text(self):
        try:
            with open(os.path.join(self.node_dir, "door.stderr"), "rb") as log:
                return log.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    # --- the line ---------------------------------------------------------------------

    def _receive(self):
        ours = self._ours
        if ours is None:
            return b""
        try:
            if self.line == "serial":
                while not self._stop_reading.is_set():
                    ready, _, _ = select.select([ours], [], [], 0.05)
                    if ready:
                        return os.read(ours, 65536)
                return b""
            return ours.recv(65536)
        except OSError:
            return b""

    def _read_loop(self):
        while True:
            data = self._receive()
            if not data:
                break
            if self._slave is not None:
                os.close(self._slave)  # the door has the line open by now
                self._slave = None
            with self._lock:
                self._feed(data)
                self._lock.notify_all()
        with self._lock:
            self.closed = True
            self._lock.notify_all()

    def _feed(self, data):
        if self.line != "serial":
            data = self._undouble_iac(data)
        self.raw += data
        self.clears += self._count_clears(data)
        data = self._pending + data
        self._pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            start = data.find(MUSIC_START, i)
            if start < 0:
                # Hold back a tail that may be the start of a music sequence.
                tail = 0
                for keep in (2, 1):
                    if data.endswith(MUSIC_START[:keep]):
                        tail = keep
                        break
                out += data[i:len(data) - tail]
                self._pending = bytes(data[len(data) - tail:])
                break
            out += data[i:start]
            end = data.find(bytes([MUSIC_END]), start)
            if end < 0:
                self._pending = bytes(data[start:])
                break
            self.music.append(bytes(data[start + len(MUSIC_START):end]).decode("cp437"))
            i = end + 1
        if out:
            self._stream.feed(bytes(out).decode("cp437"))

    def _undouble_iac(self, data):
        """The door doubles every byte 255 it sends on a telnet line."""
        out = bytearray()
        for byte in data:
            if byte == 0xFF:
                if self._telnet_ff:
                    self._telnet_ff = False
                    continue
                self._telnet_ff = True
            else:
                self._telnet_ff = False
            out.append(byte)
        return bytes(out)

    def _count_clears(self, data):
        """Clear-screen sequences that end in `data` (already appended to self.raw); one
        may have begun in the bytes before."""
        return bytes(self.raw[-(len(data) + 3):]).count(b"\x1b[2J")

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        if self.line != "serial":
            data = data.replace(b"\xff", b"\xff\xff")
        ours = self._ours
        if ours is None:
            return
        try:
            if self.line == "serial":
                os.write(ours, data)
            else:
                ours.sendall(data)
        except OSError:
            pass

    def key(self, key):
        self.send(key)

    def enter(self):
        self.send("\r")

    def answer(self, text):
        """Types a line answer: one character at a time, as a caller types, then Enter."""
        for character in text:
            self.send(character)
            time.sleep(0.01)
        self.send("\r")

    # --- the screen -------------------------------------------------------------------

    def lines(self):
        with self._lock:
            return list(self._screen.display)

    def text(self):
        return "\n".join(line.rstrip() for line in self.lines())

    def row(self, number):
        return self.lines()[number - 1]

    def cells(self, row, col, width):
        return self.row(row)[col - 1:col - 1 + width]

    def shows(self, text, row=None):
        lines = self.lines()
        if row is not None:
            return text in lines[row - 1]
        return any(text in line for line in lines)

    def wait_until(self, predicate, timeout=30.0, what="a screen"):
        """Waits until predicate() holds on the current screen. Raises DoorGone when
        the door closes the line first, AssertionError at the deadline."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                result = predicate()
                if result:
                    return result
                if self.closed:
                    raise DoorGone("line closed while waiting for %s; screen:\n%s"
                                   % (what, self._text_locked()))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("node %d (%s): no %s within %.0f s; screen:\n%s"
                                         % (self.node, self.name, what, timeout,
                                            self._text_locked()))
                self._lock.wait(min(left, 0.5))

    def _text_locked(self):
        return "\n".join(line.rstrip() for line in self._screen.display)

    def _shows_locked(self, text, row=None, since_clear=None):
        if since_clear is not None and self.clears <= since_clear:
            return False
        lines = self._screen.display
        if row is not None:
            return text in lines[row - 1]
        return any(text in line for line in lines)

    def wait_for(self, text, row=None, timeout=30.0, since_clear=None):
        """Waits until `text` is on the screen (on `row` when given). With
        `since_clear`, only a screen drawn after more clears than that count counts."""
        return self.wait_until(lambda: self._shows_locked(text, row, since_clear), timeout,
                               repr(text))

    def wait_any(self, texts, timeout=30.0, since_clear=None):
        """Waits until one of `texts` (a list of (name, text, row or None)) shows;
        returns its name."""
        def found():
            for name, text, row in texts:
                if self._shows_locked(text, row, since_clear):
                    return name
            return None
        return self.wait_until(found, timeout, " or ".join(repr(t) for _, t, _ in texts))

    def mark(self):
        with self._lock:
            return self.clears

    def wait_closed(self, timeout=30.0):
        self.wait_until(lambda: self.closed, timeout, "end of the line")

    # --- playing ----------------------------------------------------------------------

    def rack(self):
        """The ten card numbers A..J as the screen shows them."""
        values = []
        for k in range(1, 11):
            row, col = card_cell(k)
            values.append(int(self.cells(row, col, 2)))
        return values

    def hand_score(self):
        """The score of the hand as shown at row 15, column 23."""
        return int(self.cells(15, 23, 4).strip() or "0")

    def day_total(self):
        """The caller's day total as shown at row 8, column 19 (four characters)."""
        return self.cells(8, 19, 4)

    def pass_title(self, timeout=30.0):
        self.wait_for(TITLE_PROMPT, row=21, timeout=timeout)
        self.key(" ")

    def wait_command_prompt(self, timeout=30.0):
        self.wait_any([("command", text, 13) for text in COMMAND_PROMPTS], timeout=timeout)

    def draw(self, choice, timeout=30.0):
        """At the command prompt: draws a card and switches it with card `choice`
        (a letter) or discards it ("\\r"). Returns what follows: "command", "final"
        (the hand ended with the fifteenth draw) or "finished" (a perfect rack)."""
        self.enter()
        self.wait_for(SWITCH_PROMPT, row=13, timeout=timeout)
        self.key(choice)
        return self.wait_any([("command", COMMAND_PROMPTS[1], 13), ("final", FINAL_SCORE, 13),
                              ("finished", FINISHED, 13)], timeout=timeout)

    def end_hand(self, key="F", timeout=30.0):
        """At the command prompt: ends the hand with F or Q; returns the final score."""
        self.key(key)
        return self.read_final_score(timeout)

    def read_final_score(self, timeout=30.0):
        self.wait_for(FINAL_SCORE, row=13, timeout=timeout)
        return self.hand_score()

    def play_hand(self, rng, draws, end_key="F", day=None, timeout=30.0):
        """Plays one hand from its command prompt: `draws` draws (each switched into a
        random card or discarded), then `end_key` unless the hand ended by itself (a
        perfect rack: a wager offer is declined). Notes the recorded hand and returns
        what the door asks next: "another", "no_more_turns" or "left" (the scoreboard
        of a caller who quit)."""
        self.wait_command_prompt(timeout)
        for _ in range(draws):
            what = self.draw(rng.choice(CARD_LETTERS + "\r"), timeout)
            if what == "finished":
                return self.after_perfect_rack(day, timeout)
            if what == "final":
                return self.after_final_score(self.hand_score(), day, timeout)
        return self.after_final_score(self.end_hand(end_key, timeout), day, timeout)

    def after_perfect_rack(self, day, timeout=30.0):
        what = self.wait_any([("offer", WAGER_OFFER, 16), ("final", FINAL_SCORE, 13)],
                             timeout=timeout)
        if what == "offer":
            self.key("N")
        return self.after_final_score(self.read_final_score(timeout), day, timeout)

    def look_at_scoreboard(self, timeout=30.0):
        """At the command prompt: S, then a key per page until the play screen is back."""
        mark = self.mark()
        self.key("S")
        while True:
            what = self.wait_any([("prompt", SCOREBOARD_PROMPT, 23),
                                  ("play", COMMAND_PROMPTS[0], 13)],
                                 timeout=timeout, since_clear=mark)
            if what == "play":
                return
            mark = self.mark()
            self.key(" ")

    def after_final_score(self, score, day, timeout=30.0):
        """After FINAL SCORE!: waits for what the door does once the hand is recorded,
        checks the day total it shows, and notes the hand as recorded."""
        total_before = self.recorded_total(day)
        what = self.wait_any([("another", ANOTHER_HAND, 13), ("no_more_turns", NO_MORE_TURNS, 13),
                              ("left", "S C O R E B O A R D", 3)], timeout=timeout)
        self.recorded.append((day, score))
        if what != "left":
            shown = self.day_total()
            if int(shown) != total_before + score:
                raise AssertionError("node %d: day total shows %r after a hand of %d on %d"
                                     % (self.node, shown, score, total_before))
        return what

    def recorded_total(self, day):
        return sum(score for d, score in self.recorded if d == day)

    def recorded_hands(self, day):
        """Hands that used up a turn (a hand that scores 0 does not)."""
        return sum(1 for d, score in self.recorded if d == day and score != 0)

    def leave_scoreboard(self, timeout=30.0):
        """Pages through the scoreboard with a key per page until the door says goodbye
        and closes the line."""
        while True:
            mark = self.mark()
            what = self.wait_any([("prompt", SCOREBOARD_PROMPT, 23),
                                  ("farewell", FAREWELL_LINE, 12)], timeout=timeout)
            if what == "farewell":
                break
            self.key("n")
            # The next page or the farewell clears the screen first.
            self.wait_until(lambda: self.clears > mark or self.closed, timeout, "next page")
        self.wait_closed(timeout)

    def decline_make_up(self, timeout=30.0):
        self.wait_for(OUT_OF_TURNS, row=11, timeout=timeout)
        self.key("N")
        self.leave_scoreboard(timeout)

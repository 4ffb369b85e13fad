#!/usr/bin/python3
"""The built door at a real local console with a real remote caller.

The door runs in a private tmux server's 80x25 pane (its local console, ncursesw,
TERM=screen-256color, LC_ALL=C.UTF-8). The pane runs launcher.py, which connects to
this test over the loopback interface and starts the door with DOOR32.SYS naming the
connected socket, as a BBS hands a telnet caller to a door. This test holds the other
end of that socket and plays the caller through a pyte terminal.

At every step rows 1-23 of the caller's screen must equal rows 1-23 of the pane, glyph
for glyph and colour for colour: two renderings made independently (one from the ANSI
bytes on the line, one from the local console's drawing), neither of them reading the
door's own cell image. The screens are also checked against the texts the door is
designed to show, the final score against the rack as shown, and the player file and
the bulletin against their layouts once the call has ended.
"""
import os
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
import tavi_files as files  # noqa: E402

DOOR = support.program("tavi-on")
LAUNCHER = os.path.join(HERE, "launcher.py")
PYTHON = "/usr/bin/python3"

STEP_TIMEOUT = support.STEP_TIMEOUT  # for any one screen: only a hang or a mismatch trips it
# A screen counts as settled when the door is quiet (support.door_quiet) and the caller's
# screen and the pane agree, unchanged, for this many polls in a row.
SETTLE_POLLS = 2
POLL_INTERVAL = 0.08  # seconds
ALIAS = "ada Tester"  # the caller's name in the drop file, in its own letter case
TURNS = 3

TITLE_PROMPT = "PRESS ANY KEY"
SWITCH_PROMPT = "SWITCH WITH? "
FINAL_SCORE = "     FINAL SCORE!........   "
ANOTHER_HAND = " ANOTHER HAND?         "
SCOREBOARD_PROMPT = "PRESS <X> TO SEE SCORES FOR A DIFFERENT DAY, OR ANY OTHER KEY TO EXIT"
FAREWELL_LINE = " Paradise by the dashboard light... "
START_TUNE = "S T 120 L8 o3 F. L16 C L8 F. L16 C  F C F  A o4 L8 C"
CLOSING_BYTES = b"\x1b[30;40m\x1b[MB T 60 MS o3 L16 f f L10 g L16 e c ML L8 E d L8 C \x0e"
CLOSING_TUNE = "B T 60 MS o3 L16 f f L10 g L16 e c ML L8 E d L8 C "

LETTERS = "ABCDEFGHIJ"


def card_cell(k):
    """Card k (1 = A .. 10 = J) shows its number at row 15 - k, column 69 - 3k."""
    return 15 - k, 69 - 3 * k


def card_text(number):
    return "%2d" % number


# --- the play screen as designed ----------------------------------------------------------

FRAME_TOP = "  \u2554" + "\u2550" * 30 + "\u2566" + "\u2550" * 45 + "\u2557"
FRAME_DIVIDER = "  \u2560" + "\u2550" * 30 + "\u2563" + " " * 45 + "\u2551"
FRAME_BOTTOM = "  \u255a" + "\u2550" * 30 + "\u2569" + "\u2550" * 45 + "\u255d"
FRAME_SIDES = "  \u2551" + " " * 30 + "\u2551" + " " * 45 + "\u2551"

LEFT_PANEL = [  # row, column, text
    (2, 5, "*   T A V I - O N - G O !  *"), (4, 5, "Play Date:"), (5, 5, "Today's High:"),
    (6, 5, "By:"), (7, 5, "Your Name:"), (8, 5, "Your Score:"), (9, 5, "Hand    of"),
    (11, 5, "Get Cards in Ascending Order"), (12, 5, "   Including 3 in a Row!"),
    (13, 5, "   Draw Card?"), (14, 5, "3 in a Row?"), (15, 5, "Score This Hand:"),
    (16, 5, "Cards Left:"), (18, 5, "Press  <ENTER>  to Draw Card"),
    (19, 5, " Also <ENTER> to discard it."), (20, 5, "S Scores     I Instructions"),
    (21, 5, "Q Quit       R Redraw Screen"),
]
H, V = "\u2500", "\u2502"
TL, TR, BL, BR = "\u250c", "\u2510", "\u2514", "\u2518"
CARD_TOP = TL + H * 8 + TR
RACK = [
    (4, 38, CARD_TOP), (5, 38, V + "  " + CARD_TOP), (6, 38, V + "J " + V + "  " + CARD_TOP),
    (7, 38, V + "  " + V + "I " + V + "  " + CARD_TOP),
    (8, 38, V + "  " + V + "  " + V + "H " + V + "  " + CARD_TOP),
    (9, 38, V + "  " + V + "  " + V + "  " + V + "G " + V + "  " + CARD_TOP),
    (10, 38, BL + H * 2 + V + "  " + V + "  " + V + "  " + V + "F " + V + "  " + CARD_TOP),
    (11, 41, BL + H * 2 + V + "  " + V + "  " + V + "  " + V + "E " + V + "  " + CARD_TOP),
    (12, 44, BL + H * 2 + V + "  " + V + "  " + V + "  " + V + "D " + V + "  " + CARD_TOP),
    (13, 47, BL + H * 2 + V + "  " + V + "  " + V + "  " + V + "C " + V + "  " + CARD_TOP),
    (14, 50, BL + H * 2 + V + "  " + V + "  " + V + "  " + V + "B " + V + " " * 8 + V),
    (15, 53, BL + H * 2 + V + "  " + V + "  " + V + "  " + V + "A" + " " * 7 + V),
    (16, 56, BL + H * 2 + V + "  " + V + "  " + V + " " * 8 + V),
    (17, 59, BL + H * 2 + V + "  " + V + " " * 8 + V),
    (18, 62, BL + H * 2 + V + " " * 8 + V),
    (19, 65, BL + H * 8 + BR),
]
BOX_SIDES = V + " " * 8 + V
BOX_BOTTOM = BL + H * 8 + BR
DISCARDS = [(2, 66, CARD_TOP), (3, 66, BOX_SIDES), (4, 66, BOX_SIDES), (5, 66, V + "DISCARDS" + V),
            (6, 66, BOX_SIDES), (7, 66, BOX_SIDES), (8, 66, BOX_BOTTOM)]
DRAW_BOX = [(15, 37, CARD_TOP), (16, 37, BOX_SIDES), (17, 37, BOX_SIDES),
            (18, 37, V + "  DRAW  " + V), (19, 37, BOX_SIDES), (20, 37, BOX_SIDES),
            (21, 37, BOX_BOTTOM)]
SIDE_TEXTS = ([(2, 36, "The deck has cards # 1 - 50."), (21, 48, "Keep track of your cards left.")]
              + [(4 + i, 36, letter) for i, letter in enumerate("LARGEST")]
              + [(13 + i, 77, letter) for i, letter in enumerate("SMALLEST")])


def play_screen(values):
    """Rows 1-23 of the play screen: the fixed part with `values` ((row, col, text), in
    order) written over it."""
    grid = [list(" " * 80) for _ in range(23)]
    frame = {1: FRAME_TOP, 3: FRAME_DIVIDER, 10: FRAME_DIVIDER, 17: FRAME_DIVIDER, 22: FRAME_BOTTOM}
    for row in range(1, 23):
        grid[row - 1] = list(frame.get(row, FRAME_SIDES))
    for row, col, text in LEFT_PANEL + RACK + DISCARDS + DRAW_BOX + SIDE_TEXTS + list(values):
        grid[row - 1][col - 1:col - 1 + len(text)] = list(text)
    return ["".join(row) for row in grid]


def hand_values(name, rack, day_total="0000", hand_number=1, score="   0", cards_left=None,
                discard=None, drawn=None):
    """The value cells of a hand in progress (play date: today)."""
    values = [(4, 19, time.strftime("%m-%d-%Y")), (5, 19, "   0"), (6, 11, "NONE YET"),
              (7, 16, name[:18]), (8, 19, day_total), (9, 10, str(hand_number)),
              (9, 16, str(TURNS)), (15, 23, score)]
    if cards_left is not None:
        values.append((16, 18, cards_left))
    if discard is not None:
        values += [(3, 67, discard), (7, 73, discard)]
    if drawn is not None:
        values += [(16, 38, drawn), (20, 44, drawn)]
    for k, number in enumerate(rack, start=1):
        row, col = card_cell(k)
        values.append((row, col, card_text(number)))
    values.append((18, 72, card_text(rack[0])))
    return values


def rack_score(rack, deck_pos):
    """The score of a rack (A..J) after a draw, by the scoring table: 20 per ascending
    pair, 100 per set of three in a row (the count starts over after each set), 100 for
    a perfect rack, 5 x (26 - deck position) for the pile."""
    points = ascending = steps = sets = 0
    for k in range(9):
        if rack[k] < rack[k + 1]:
            points += 20
            ascending += 1
            if rack[k] + 1 == rack[k + 1]:
                steps += 1
        if rack[k] + 1 != rack[k + 1]:
            steps = 0
        if steps == 2:
            points += 100
            steps = 0
            sets += 1
    perfect = points > 279 and ascending == 9
    if perfect:
        points += 100
    return points + 5 * (26 - deck_pos), sets, perfect


# --- one call: the door under tmux and its caller -------------------------------------------


class Call(support.DoorPane):
    """A tmux server whose one pane runs the door, and the caller on the other end of
    the door's socket. Every wait is bounded; close() ends all of it."""

    def __init__(self, workdir, term, door_args=(), terminal=None):
        super().__init__(workdir, "tavi-e2e")
        self.term = term
        self.door_args = list(door_args)
        self.terminal = terminal or screens.CallerTerminal(telnet=True)
        self.line = None
        self.reader = None

    # starting and ending

    def start(self):
        with support.LoopbackListener() as listener:
            port = listener.port
            drop = os.path.join(self.workdir, "DOOR32.SYS")
            config = os.path.join(self.workdir, "tavi.cfg")
            lines = ["NO", "skipped", "skipped", "skipped", "skipped", "0", drop, str(TURNS)]
            with open(config, "w", encoding="ascii", newline="") as file:
                file.write("".join(line + "\r\n" for line in lines))
            door = " ".join(support.shell_quoted(part) for part in [
                "env", "TERM=" + self.term, "LC_ALL=C.UTF-8", PYTHON, LAUNCHER, str(port),
                drop, ALIAS, "60", self.pid_path, "--", DOOR, config] + self.door_args)
            self.start_pane(door)
            try:
                self.line = listener.accept()
            except socket.timeout:
                raise AssertionError("the launcher never connected; pane:\n%s"
                                     % self.pane_text()) from None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = self.line.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.terminal.close()
                return
            self.terminal.feed(data)

    def close(self):
        self.close_pane()
        if self.line is not None:
            try:
                self.line.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.line.close()
        if self.reader is not None:
            self.reader.join(timeout=5)

    # the two screens

    def caller(self):
        return self.terminal.cells()

    def settle(self, expect=lambda cells: True, what="a screen", timeout=STEP_TIMEOUT):
        """Waits until the caller's screen shows what `expect` looks for and both screens
        agree on rows 1-23 for SETTLE_POLLS polls in a row; returns the caller's cells.
        At the deadline it fails with the first differing cell."""
        deadline = time.monotonic() + timeout
        steady = 0
        last = None
        while True:
            quiet = support.door_quiet(support.door_pid(self.pid_path))
            caller, pane = self.caller(), self.pane()
            difference = screens.first_difference(caller, pane)
            if difference is None and expect(caller) and quiet:
                rows = caller[:23]
                steady = steady + 1 if rows == last else 1
                last = rows
                if steady >= SETTLE_POLLS:
                    return caller
            else:
                steady, last = 0, None
            if time.monotonic() > deadline:
                if difference is None:
                    raise AssertionError("no %s within %.0f s; caller's screen:\n%s"
                                         % (what, timeout, screens.screen_text(caller)))
                raise AssertionError(
                    "waiting for %s, the screens still differ at %s\ncaller's screen:\n%s\n"
                    "console:\n%s" % (what, difference, screens.screen_text(caller),
                                      screens.screen_text(pane)))
            time.sleep(POLL_INTERVAL)

    def settle_on(self, text, row, col=None, what=None):
        def shows(cells):
            if col is None:
                return text in screens.row_text(cells, row)
            return screens.text_at(cells, row, col, len(text)) == text
        return self.settle(shows, what or repr(text))

    # input

    def send(self, keys):
        data = keys.encode("cp437").replace(b"\xff", b"\xff\xff")
        self.line.sendall(data)

    def sysop_key(self, name):
        self.tmux("send-keys", "-t", "door", name)

    # the end

    def wait_line_closed(self, timeout=STEP_TIMEOUT):
        with self.terminal.changed:
            if not self.terminal.changed.wait_for(lambda: self.terminal.closed, timeout):
                raise AssertionError("the door never closed the caller's line")


def shows_anywhere(text):
    return lambda cells: any(text in screens.row_text(cells, row) for row in screens.GAME_ROWS)


def rack_of(cells):
    return [int(screens.text_at(cells, *card_cell(k), 2)) for k in range(1, 11)]


class DoorAtTmuxTest(unittest.TestCase):
    def setUp(self):
        if not os.access(DOOR, os.X_OK):
            self.fail("no door program at %s (TAVI_BUILD_DIR)" % DOOR)

    def open_call(self, term="screen-256color"):
        """A fresh working directory and a call in it; ended whatever happens."""
        self.workdir = tempfile.mkdtemp(prefix="tavi-tmux-")
        self.call = Call(self.workdir, term)
        self.addCleanup(shutil.rmtree, self.workdir, ignore_errors=True)
        self.addCleanup(self.call.close)
        self.call.start()
        return self.call

    # shared steps

    def assert_rows(self, cells, expected, rows=range(1, 24)):
        for row in rows:
            self.assertEqual(screens.row_text(cells, row), expected[row - 1],
                             "row %d\n%s" % (row, screens.screen_text(cells)))

    def assert_colours(self, cells, row, col, width, fg, bg, what):
        """Every cell of the span has background bg; every visible glyph in it has
        foreground fg."""
        for cell in cells[row - 1][col - 1:col - 1 + width]:
            visible = cell.glyph not in screens.BLANKS
            self.assertEqual((cell.fg if visible else fg, cell.bg), (fg, bg),
                             "%s at row %d, column %d: %s\n%s" % (
                                 what, row, col, cell.show(), screens.screen_text(cells)))

    def title_screen(self):
        """The title screen as designed; the large letters of rows 6-8 are checked for
        their frame and their four leading blanks only."""
        cells = self.call.settle_on(TITLE_PROMPT, 21, 33, "the title screen")
        inside = "\u2551" + " " * 59 + "\u2551"
        box = {4: "\u2554" + "\u2550" * 59 + "\u2557", 5: inside, 9: inside, 10: inside,
               11: inside, 12: "\u255a" + "\u2550" * 59 + "\u255d"}
        expected = [" " * 80] * 23
        for row, line in box.items():
            expected[row - 1] = " " * 8 + line + " " * 11
        for row, col, text in ((9, 36, "Version 1.55"),
                               (18, 14, "A Slick Card Game!  The Experienced Player Will Earn"),
                               (19, 18, "More Than 400 Points...  And Get a Surprise!"),
                               (21, 33, "PRESS ANY KEY")):
            line = expected[row - 1]
            expected[row - 1] = line[:col - 1] + text + line[col - 1 + len(text):]
        self.assert_rows(cells, expected, rows=[r for r in range(1, 24) if r not in (6, 7, 8)])
        for row in (6, 7, 8):
            line = screens.row_text(cells, row)
            self.assertEqual(line[:13] + line[68:], " " * 8 + "\u2551    " + "\u2551" + " " * 11,
                             "title row %d: %r" % (row, line))
            self.assertTrue(line[13:68].strip(), "no large letters on title row %d" % row)
        self.assert_colours(cells, 4, 9, 61, 10, 0, "the title box")
        self.assert_colours(cells, 6, 9, 61, 10, 0, "the large letters")
        self.assert_colours(cells, 9, 36, 12, 2, 0, "the version")
        self.assert_colours(cells, 18, 14, 52, 12, 0, "the teaser")
        self.assert_colours(cells, 21, 33, 13, 9, 0, "PRESS ANY KEY (background 8 as 0)")
        self.assert_colours(cells, 1, 1, 80, None, 0, "the cleared background")

    def pass_title(self):
        self.title_screen()
        self.call.send(" ")

    def first_play_screen(self):
        """The play screen of the first hand: the designed fixed part and values."""
        cells = self.call.settle_on("   Draw Card?", 13, 5, "the play screen")
        rack = rack_of(cells)
        self.assertEqual(len(set(rack)), 10, "a number shows twice in the rack %r" % rack)
        self.assertTrue(all(1 <= n <= 50 for n in rack), rack)
        self.assert_rows(cells, play_screen(hand_values(files.record_name(ALIAS), rack)))
        # A few colours of the design (the pane shows the same ones, see settle()).
        self.assert_colours(cells, 1, 3, 78, 5, 0, "the frame")
        self.assert_colours(cells, 23, 1, 80, None, 1, "row 23")
        self.assert_colours(cells, 4, 38, 10, 1, 7, "the rack")
        for k in range(1, 11):
            self.assert_colours(cells, *card_cell(k), 2, 6, 7, "card %s" % LETTERS[k - 1])
        self.assert_colours(cells, 18, 12, 7, 10, 0, "the highlighted <ENTER>")
        self.assert_colours(cells, 5, 66, 10, 3, 1, "the DISCARDS box")
        self.assert_colours(cells, 18, 37, 10, 14, 6, "the DRAW box")
        return rack

    def draw(self, key, rack, deck_pos):
        """Draws the next card and answers `key` at SWITCH WITH?; checks both screens
        and the rack, the DRAW and DISCARDS boxes, the score and the set message after
        it. Returns the new rack, its score, its number of sets and the card that went
        to the DISCARDS box."""
        call = self.call
        call.send("\r")
        cells = call.settle_on(SWITCH_PROMPT, 13, 6, "the switch prompt")
        drawn = screens.text_at(cells, 16, 38, 2)
        self.assertEqual(screens.text_at(cells, 20, 44, 2), drawn)
        self.assert_colours(cells, 16, 38, 2, 14, 6, "the drawn card")
        self.assertNotIn(int(drawn), rack)
        call.send(key)
        left = 25 - deck_pos
        left_text = str(left) if deck_pos <= 15 else " %d " % left
        cells = call.settle_on(left_text, 16, 18, "the cards left after the draw")
        self.assertEqual(screens.text_at(cells, 13, 5, 16), " DRAW CARD?     ")
        self.assert_colours(cells, 16, 38, 2, None, 6, "the emptied DRAW box")
        self.assertEqual(screens.text_at(cells, 16, 38, 2), "  ")
        rack = list(rack)
        if key == "\r":
            discard, discard_fg = drawn, 7
        else:
            k = (LETTERS.index(key.upper()) + 1) if key.isalpha() else (int(key) or 10)
            discard, discard_fg = card_text(rack[k - 1]), 9
            rack[k - 1] = int(drawn)
            self.assert_colours(cells, *card_cell(k), 2, 4, 7, "the card switched in")
            if k == 1:
                self.assertEqual(screens.text_at(cells, 18, 72, 2), drawn)
                self.assert_colours(cells, 18, 72, 2, 4, 7, "card A's second cell")
        self.assertEqual(rack_of(cells), rack)
        for row, col in ((3, 67), (7, 73)):
            self.assertEqual(screens.text_at(cells, row, col, 2), discard)
            self.assert_colours(cells, row, col, 2, discard_fg, 1, "the discard")
        score, sets, perfect = rack_score(rack, deck_pos)
        self.assertFalse(perfect, "a perfect rack ends the hand; this test cannot go on")
        self.assertEqual(screens.text_at(cells, 15, 23, 4), str(score).ljust(4))
        message = {0: (18, "    "), 1: (18, "YES!"), 2: (18, "YES! YES!"),
                   3: (17, "-*- WOW! -*-")}.get(sets)
        if message is not None:
            self.assertEqual(screens.text_at(cells, 14, message[0], len(message[1])), message[1],
                             "the set message for %d sets in %r" % (sets, rack))
        return rack, score, sets, discard

    def leave_scoreboard(self):
        """Pages through the scoreboard of a caller who left, comparing every page."""
        call = self.call
        for _ in range(10):
            cells = call.settle(lambda c: SCOREBOARD_PROMPT in screens.row_text(c, 23)
                                or FAREWELL_LINE in screens.row_text(c, 12)
                                or call.terminal.closed, "a scoreboard page or the farewell")
            if SCOREBOARD_PROMPT not in screens.row_text(cells, 23):
                return
            self.assertIn("S C O R E B O A R D", screens.row_text(cells, 3))
            call.send("n")
            call.settle(lambda c: SCOREBOARD_PROMPT not in screens.row_text(c, 23),
                        "the scoreboard to go")
        self.fail("the scoreboard never let the caller go")

    def check_files(self, score):
        """The player file holds the new caller's one record with this hand in today's
        slot; the bulletin is the one the standings of that file give."""
        today = time.localtime().tm_mday
        with open(os.path.join(self.workdir, files.PLAYER_FILE), "rb") as file:
            data = file.read()
        header, records = files.check_player_file(data)
        expected_header = files.default_header(files.month_code())
        record = files.with_slot(files.new_record(ALIAS), today, 1 if score else 0,
                                 str(score).rjust(4))
        self.assertEqual(data, files.format_player_file(expected_header, [record]))
        with open(os.path.join(self.workdir, files.BULLETIN), "rb") as file:
            bulletin = file.read()
        self.assertEqual(bulletin, files.expected_bulletin(header, records, today))
        self.assertEqual(files.check_bulletin(bulletin),
                         [(1, files.record_name(ALIAS), score + 100)])

    def finish_call(self):
        """After the farewell: the last picture agrees, the line is closed, status 0."""
        call = self.call
        call.wait_line_closed()
        self.assertEqual(call.exit_status(), 0, call.stderr_text())
        cells = call.settle_on(FAREWELL_LINE, 12, 22, "the farewell")
        self.assert_colours(cells, 12, 22, 36, 9, 0, "the closing line")
        self.assertEqual(call.terminal.music[-1], CLOSING_TUNE)
        self.assertIn(CLOSING_BYTES, bytes(call.terminal.raw))

    # the cases

    @support.on_one_date
    def test_a_hand_played_to_the_end(self):
        """Title, play screen, a switch into A, a switch by digit into J, an Enter
        discard, a redraw, the instructions, F, the final score, N at ANOTHER HAND?,
        the scoreboard and the farewell: both screens agree at every step."""
        call = self.open_call()
        self.pass_title()
        rack = self.first_play_screen()
        self.assertEqual(call.terminal.music, [START_TUNE])

        set_made = False
        for deck_pos, key in ((11, "a"), (12, "0"), (13, "\r")):
            rack, score, sets, discard = self.draw(key, rack, deck_pos)
            set_made = set_made or sets > 0

        # A redraw puts every value back: the name now in the drop file's letter case,
        # the cards left without blanks, every card brown again, the last discard grey,
        # and "Yes!" when a set has shown at any time in this hand.
        call.send("R")
        cells = call.settle(lambda c: screens.text_at(c, 7, 16, 10) == ALIAS, "the redraw")
        values = hand_values(ALIAS.ljust(20), rack, score=str(score).ljust(4),
                             cards_left="12", discard=discard)
        if set_made:
            values.append((14, 22, "Yes!"))
        expected = play_screen(values)
        self.assert_rows(cells, expected)
        for k in range(1, 11):
            self.assert_colours(cells, *card_cell(k), 2, 6, 7, "card %s after the redraw"
                                % LETTERS[k - 1])
        self.assert_colours(cells, 3, 67, 2, 7, 1, "the discard after the redraw")

        # The two instruction pages, each left with a key; then the same hand again.
        call.send("I")
        call.settle(shows_anywhere("pg 1/2"), "the first instruction page")
        call.send(" ")
        call.settle(shows_anywhere("pg 2/2"), "the second instruction page")
        call.send(" ")
        cells = call.settle(lambda c: screens.text_at(c, 13, 5, 13) == "   Draw Card?",
                            "the play screen after the instructions")
        self.assert_rows(cells, expected)

        call.send("F")
        cells = call.settle_on(FINAL_SCORE, 13, 4, "the final score")
        self.assertEqual(screens.text_at(cells, 15, 23, 4), str(score).ljust(4))
        cells = call.settle_on(ANOTHER_HAND, 13, 6, "the offer of another hand")
        self.assertEqual(screens.text_at(cells, 8, 19, 4), str(score).rjust(4))
        call.send("n")
        self.leave_scoreboard()
        self.finish_call()
        self.assertEqual(call.terminal.music, [START_TUNE, CLOSING_TUNE])
        self.check_files(score)

    def test_f1_at_the_console_records_the_hand_and_ends(self):
        """F1 pressed at the tmux pane in the middle of a hand: the hand is recorded
        with the score it shows, and the call ends through the scoreboard and the
        farewell. The caller is still on the line, so the caller is sent the final
        score and the scoreboard, which waits for the caller's key. Also on a console
        of 8 colours and 64 colour pairs (TERM=screen), where bright colours are bold."""
        for term in ("screen-256color", "screen"):
            with self.subTest(term=term):
                self.f1_in_a_hand(term)

    @support.on_one_date
    def f1_in_a_hand(self, term):
        call = self.open_call(term)
        self.pass_title()
        rack = self.first_play_screen()
        rack, score, _, _ = self.draw("j", rack, 11)
        call.sysop_key("F1")
        self.leave_scoreboard()
        self.assertIn(FINAL_SCORE.encode("cp437"), bytes(call.terminal.raw))
        self.finish_call()
        self.assertEqual(call.terminal.music, [START_TUNE, CLOSING_TUNE])
        self.check_files(score)

    def test_f1_at_the_title_screen_writes_no_player_file(self):
        """F1 before any hand: no player file is made, the call ends with the farewell."""
        call = self.open_call()
        self.title_screen()
        call.sysop_key("F1")
        self.finish_call()
        self.assertFalse(os.path.exists(os.path.join(self.workdir, files.PLAYER_FILE)))
        self.assertNotIn(START_TUNE, call.terminal.music)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

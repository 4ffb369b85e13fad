#!/usr/bin/python3
"""The compact stream (/COMPACT) against the default stream on a terminal emulator.

One scripted call of the game (tests/drivers/stream_capture: the test harness's virtual
clock and fixed deal, so both runs are the same call) is captured with and without
/COMPACT, each cut at every key the caller typed. Both are fed, screen by screen, to pyte
terminals of 80x25, 81x25, 100x30, 132x37 and 80x24 (nothing tells the door the caller's size),
and again with the width known to be 80 (as a BBSDEV.DRP or the /AUTO answer says; the
compact stream then counts on the wrap at column 80) to terminals 80 columns wide of 25, 24
and 50 rows; the compact stream also through a relay that turns every LF into CR LF, as a board's
text-mode relay does; when each key comes the terminals must agree on every cell (the
character, the background and every other attribute; the foreground and bold where a
character shows: a blank's foreground cannot be seen, and the compact stream leaves out
blanks the caller already sees), on the cursor's position and on the colour in force.
Screens: the title, the play screen, a draw, a switch, the redraw, both instruction
pages, the play screen after them, the scoreboard, the play screen after it. The same
again in UTF-8 (/UTF8), where the characters are converted after the compact decisions.
Byte counts are exact: the compact stream is never longer than the default one on any
screen, sends no LF without its CR, its title is at most 75 % of the default's and its
redraw at least a fifth shorter, and at least a quarter shorter where the width is known
to be 80.

    python3 test_compact_stream.py --table   # prints the bytes per screen, both streams
"""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import screens  # noqa: E402

BUILD_DIR = os.environ.get("TAVI_BUILD_DIR", os.path.join(HERE, "../../build-test"))
CAPTURE = os.path.abspath(os.path.join(BUILD_DIR, "stream_capture"))
SCREENS = ["title", "play screen", "draw", "switch", "redraw", "instructions page 1",
           "instructions page 2", "play screen after the instructions", "scoreboard",
           "play screen after the scoreboard"]


def capture(*switches):
    """[(screen name, bytes)] of one scripted call with `switches`."""
    run = subprocess.run([CAPTURE] + list(switches), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=120, check=False)
    if run.returncode != 0:
        raise AssertionError("stream_capture %s failed: %s" % (switches, run.stderr.decode()))
    out, at, cut = run.stdout, 0, []
    while at < len(out):
        line_end = out.index(b"\n", at)
        name, length = out[at + 3:line_end].decode().rsplit(" ", 1)
        start = line_end + 1
        cut.append((name, out[start:start + int(length)]))
        at = start + int(length) + 1
    return cut


# The terminal sizes the picture must be right on: 80 columns, one more, SyncTERM's
# wide modes and any resized window, and the smallest screen the door supports.
SIZES = [(80, 25), (81, 25), (100, 30), (132, 37), (80, 24)]
# Where the door is told the caller's screen is 80 columns wide: any number of rows.
EIGHTY_WIDE = [(80, 25), (80, 24), (80, 50)]
WIDTH_80 = "--columns=80"  # stream_capture's: the drop file says 80 columns


def through_relay(data):
    """What a relay in text mode passes on: every LF as CR LF."""
    return data.replace(b"\n", b"\r\n")


def shown(char):
    """What a cell shows: a blank's foreground and intensity cannot be seen."""
    if char.data in ("", " "):
        return char._replace(data=" ", fg="default", bold=False)
    return char


def terminal_state(terminal):
    """Everything the caller's terminal shows or keeps: every cell with all its
    attributes, the cursor's position and the colour it writes with next."""
    screen = terminal._screen
    cells = tuple(tuple(shown(screen.buffer[y][x]) for x in range(screen.columns))
                  for y in range(screen.lines))
    return cells, (screen.cursor.x, screen.cursor.y), screen.cursor.attrs


def first_difference(default, compact):
    (cells_a, cursor_a, pen_a), (cells_b, cursor_b, pen_b) = default, compact
    for y, (row_a, row_b) in enumerate(zip(cells_a, cells_b)):
        for x, (a, b) in enumerate(zip(row_a, row_b)):
            if a != b:
                return "row %d column %d: default %r, compact %r" % (y + 1, x + 1, a, b)
    if cursor_a != cursor_b:
        return "cursor (x, y) default %r, compact %r" % (cursor_a, cursor_b)
    if pen_a != pen_b:
        return "colour in force: default %r, compact %r" % (pen_a, pen_b)
    return None


class CompactStreamTest(unittest.TestCase):

    def compare(self, encoding, default_switches, compact_switches, sizes=SIZES):
        default, compact = capture(*default_switches), capture(*compact_switches)
        self.assertEqual([name for name, _ in default], SCREENS)
        self.assertEqual([name for name, _ in compact], SCREENS)
        for (name, plain), (_, short) in zip(default, compact):
            self.assertLessEqual(len(short), len(plain), "%s, %s" % (encoding, name))
            at = short.replace(b"\r\n", b"").find(b"\n")
            self.assertEqual(at, -1, "%s, %s: a lone LF in the compact stream" % (encoding, name))
        for (columns, lines), relay in [(size, r) for size in sizes for r in (False, True)]:
            where = "%s, %dx%d%s" % (encoding, columns, lines,
                                     ", through the relay" if relay else "")
            terminals = [screens.CallerTerminal(telnet=False, encoding=encoding,
                                                columns=columns, rows=lines) for _ in range(2)]
            for (name, plain), (_, short) in zip(default, compact):
                terminals[0].feed(plain)
                terminals[1].feed(through_relay(short) if relay else short)
                difference = first_difference(terminal_state(terminals[0]),
                                              terminal_state(terminals[1]))
                self.assertIsNone(difference, "%s, %s: %s" % (where, name, difference))
            # The music the caller got is the same too.
            self.assertEqual(terminals[0].music, terminals[1].music, where)
        return dict(default), dict(compact)

    def test_code_page_437_screens_are_identical_and_shorter(self):
        default, compact = self.compare("cp437", [], ["/COMPACT"])
        self.assertTrue(any(b"\x1b[M" in data for data in default.values()),
                        "the call sent no music: the reset after it is not exercised")
        self.assertLessEqual(len(compact["title"]), 0.75 * len(default["title"]),
                             "title: %d bytes compact, %d default"
                             % (len(compact["title"]), len(default["title"])))
        self.assertLessEqual(len(compact["redraw"]), 0.8 * len(default["redraw"]),
                             "redraw: %d bytes compact, %d default"
                             % (len(compact["redraw"]), len(default["redraw"])))

    def test_a_known_width_of_80_counts_on_the_wrap_and_keeps_the_picture(self):
        default, compact = self.compare("cp437", [WIDTH_80], [WIDTH_80, "/COMPACT"], EIGHTY_WIDE)
        unknown = dict(capture("/COMPACT"))
        self.assertLess(len(compact["redraw"]), len(unknown["redraw"]),
                        "the known width saved nothing")
        self.assertLessEqual(len(compact["redraw"]), 0.75 * len(default["redraw"]),
                             "redraw: %d bytes compact, %d default"
                             % (len(compact["redraw"]), len(default["redraw"])))
        default, compact = self.compare("utf-8", [WIDTH_80, "/UTF8"],
                                        [WIDTH_80, "/COMPACT", "/UTF8"], EIGHTY_WIDE)
        unknown = dict(capture("/COMPACT", "/UTF8"))
        self.assertLess(len(compact["redraw"]), len(unknown["redraw"]))

    def test_utf8_screens_are_identical_with_the_conversion_after_the_compact_stream(self):
        default, compact = self.compare("utf-8", ["/UTF8"], ["/compact", "/utf8"])
        self.assertLess(len(compact["redraw"]), len(default["redraw"]))
        for name, data in compact.items():
            data.decode("utf-8")  # strict: the compact stream is UTF-8 throughout


def print_table():
    rows = [("", []), ("/UTF8", ["/UTF8"]), ("80 columns known", [WIDTH_80]),
            ("80 columns known, /UTF8", [WIDTH_80, "/UTF8"])]
    print("| screen | switches | default bytes | compact bytes | fewer | default s at 2400 / "
          "9600 / 33600 | compact s at 2400 / 9600 / 33600 |")
    print("|---|---|---|---|---|---|---|")
    for label, switches in rows:
        default = dict(capture(*switches))
        compact = dict(capture(*(switches + ["/COMPACT"])))
        for name in SCREENS:
            a, b = len(default[name]), len(compact[name])
            times = lambda n: " / ".join("%.2f" % (n * 10 / rate) for rate in (2400, 9600, 33600))
            print("| %s | %s | %d | %d | %.0f %% | %s | %s |"
                  % (name, label or "none", a, b, 100 * (a - b) / a, times(a), times(b)))


if __name__ == "__main__":
    if sys.argv[1:] == ["--table"]:
        print_table()
    else:
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
        import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
        ctest_main.main()

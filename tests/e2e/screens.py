"""Two renderings of the door's screen and their comparison, cell by cell.

- The caller's terminal: a pyte emulator fed with the bytes that reach the caller on a
  telnet line. Telnet commands are taken out and doubled 255 bytes undoubled, ANSI
  music (ESC [ M ... byte 14) is cut out and kept aside (pyte would run ESC [ M as
  Delete Line), so are CTerm's mode sequences (ESC [ = ... final, which pyte would print),
  and the rest is decoded as code page 437.
- The local console: a tmux pane, read with `capture-pane -p -e -N` and parsed into
  glyphs and SGR colours.

Both are brought onto the 16 text-mode colours (0 black, 1 blue, 2 green, 3 cyan,
4 red, 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms): bright is bold or
an aixterm colour (90-97) on either side, a terminal's default foreground is 7 and
its default background 0, and a background of 8 counts as 0. A foreground is only
compared where a glyph is visible: the foreground of a blank cell cannot be seen.
"""
import codecs
import re
import threading
from typing import List, NamedTuple, Optional

import pyte

ROWS, COLUMNS = 25, 80
GAME_ROWS = range(1, 24)  # rows 1-23 are the game's; 24 and 25 are the sysop's

# ANSI colour index (SGR 30+n) -> text-mode colour number; blue/red and cyan/brown swap.
TEXT_FROM_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)
PYTE_NAMES = {"black": 0, "red": 1, "green": 2, "brown": 3, "yellow": 3, "blue": 4,
              "magenta": 5, "cyan": 6, "white": 7}
BLANKS = (" ", "\u00a0")

MUSIC_START = b"\x1b[M"
MUSIC_END = 0x0E
CTERM_MODE_START = b"\x1b[="
IAC, SB, SE = 0xFF, 0xFA, 0xF0
TELNET_OPTION_COMMANDS = (0xFB, 0xFC, 0xFD, 0xFE)  # WILL, WONT, DO, DONT + one option byte


class Cell(NamedTuple):
    glyph: str
    fg: int  # 0-15
    bg: int  # 0-7 (8 is taken as 0)

    def show(self):
        return "%r fg %d bg %d" % (self.glyph, self.fg, self.bg)


def normal_background(bg):
    return 0 if bg == 8 else bg


# --- the caller's terminal --------------------------------------------------------------


class _ErasingScreen(pyte.Screen):
    """pyte's erase-in-display only touches cells that were written before; a real
    terminal (xterm, SyncTERM) gives every erased cell the current background. Device
    attributes are answered as `device_attributes` says (None: as pyte does, a VT102)."""

    device_attributes = None

    def report_device_attributes(self, mode=0, **kwargs):
        if self.device_attributes is None:
            super().report_device_attributes(mode, **kwargs)
        elif mode == 0 and not kwargs.get("private"):
            self.write_process_input(self.device_attributes)

    def erase_in_display(self, how=0, *args, **kwargs):
        if how == 0:
            rows = range(self.cursor.y + 1, self.lines)
        elif how == 1:
            rows = range(self.cursor.y)
        else:
            rows = range(self.lines)
        self.dirty.update(rows)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
        if how in (0, 1):
            self.erase_in_line(how)


class CallerTerminal:
    """The caller's terminal, 80x25 unless told otherwise. feed() may be called from a
    reader thread. The bytes are decoded as `encoding` ("cp437", or "utf-8" for a UTF-8
    terminal, where a byte that is not UTF-8 shows as U+FFFD). `device_attributes` is
    the answer to ESC [ c (a str; None: pyte's own)."""

    def __init__(self, telnet=True, encoding="cp437", columns=COLUMNS, rows=ROWS,
                 device_attributes=None):
        self.telnet = telnet
        self.columns, self.rows = columns, rows
        self._decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.music: List[str] = []  # the ANSI music strings received, in order
        self.cterm_modes: List[bytes] = []  # the ESC [ = ... sequences received, in order
        self.raw = bytearray()      # every byte received (telnet already undone)
        self.closed = False
        self.changed = threading.Condition()
        self._screen = _ErasingScreen(columns, rows)
        self._screen.device_attributes = device_attributes
        self._stream = pyte.Stream(self._screen)
        self._telnet_pending = b""
        self._music_pending = b""

    def feed(self, data: bytes):
        with self.changed:
            if self.telnet:
                data = self._without_telnet(data)
            self.raw += data
            self._stream.feed(self._decoder.decode(self._without_music(data)))
            self.changed.notify_all()

    def close(self):
        with self.changed:
            self.closed = True
            self.changed.notify_all()

    def _without_telnet(self, data: bytes) -> bytes:
        data = self._telnet_pending + data
        self._telnet_pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            byte = data[i]
            if byte != IAC:
                out.append(byte)
                i += 1
                continue
            if i + 1 >= len(data):
                self._telnet_pending = data[i:]
                break
            command = data[i + 1]
            if command == IAC:
                out.append(IAC)
                i += 2
            elif command in TELNET_OPTION_COMMANDS:
                if i + 2 >= len(data):
                    self._telnet_pending = data[i:]
                    break
                i += 3
            elif command == SB:
                end = data.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    self._telnet_pending = data[i:]
                    break
                i = end + 2
            else:
                i += 2  # a two-byte command (NOP, GA, ...)
        return bytes(out)

    def _without_music(self, data: bytes) -> bytes:
        data = self._music_pending + data
        self._music_pending = b""
        out = bytearray()
        i = 0
        while True:
            starts = [at for at in (data.find(MUSIC_START, i), data.find(CTERM_MODE_START, i))
                      if at >= 0]
            if not starts:
                # Keep back a tail that may be the beginning of a music string or mode.
                keep = next((n for n in (2, 1) if data.endswith(MUSIC_START[:n])), 0)
                out += data[i:len(data) - keep]
                self._music_pending = data[len(data) - keep:]
                return bytes(out)
            start = min(starts)
            out += data[i:start]
            if data.startswith(CTERM_MODE_START, start):
                end = next((at for at in range(start + len(CTERM_MODE_START), len(data))
                            if 0x40 <= data[at] <= 0x7E), -1)
                if end < 0:
                    self._music_pending = data[start:]
                    return bytes(out)
                self.cterm_modes.append(data[start:end + 1])
                i = end + 1
                continue
            end = data.find(bytes([MUSIC_END]), start)
            if end < 0:
                self._music_pending = data[start:]
                return bytes(out)
            self.music.append(data[start + len(MUSIC_START):end].decode("cp437"))
            i = end + 1

    def cells(self) -> List[List[Cell]]:
        with self.changed:
            return [[_pyte_cell(self._screen.buffer[y][x]) for x in range(self.columns)]
                    for y in range(self.rows)]


def _pyte_colour(name, default):
    if name == "default":
        return default
    if name.startswith("bright"):
        return TEXT_FROM_ANSI[PYTE_NAMES[name[len("bright"):]]] + 8
    if name not in PYTE_NAMES:
        raise ValueError("caller's terminal shows a colour outside the 16: %r" % name)
    return TEXT_FROM_ANSI[PYTE_NAMES[name]]


def _pyte_cell(char) -> Cell:
    fg = _pyte_colour(char.fg, 7)
    bg = _pyte_colour(char.bg, 0)
    if char.bold and fg < 8:
        fg += 8
    if char.reverse:
        fg, bg = bg, fg
    return Cell(char.data or " ", fg, normal_background(bg))


# --- the tmux pane ----------------------------------------------------------------------

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z@`]|[()][0-9A-Za-z]|[=>78])")


class _Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # text-mode colour, None = the terminal's default
        self.bg = None
        self.bold = False
        self.reverse = False

    def cell(self, glyph) -> Cell:
        fg = 7 if self.fg is None else self.fg
        bg = 0 if self.bg is None else self.bg
        if self.bold and fg < 8:
            fg += 8
        if self.reverse:
            fg, bg = bg, fg
        return Cell(glyph, fg, normal_background(bg))

    def apply(self, parameters: str):
        codes = [int(p) if p else 0 for p in re.split("[;:]", parameters)] if parameters else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            i += 1
            if code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 22:
                self.bold = False
            elif code == 7:
                self.reverse = True
            elif code == 27:
                self.reverse = False
            elif 30 <= code <= 37:
                self.fg = TEXT_FROM_ANSI[code - 30]
            elif code == 39:
                self.fg = None
            elif 40 <= code <= 47:
                self.bg = TEXT_FROM_ANSI[code - 40]
            elif code == 49:
                self.bg = None
            elif 90 <= code <= 97:
                self.fg = TEXT_FROM_ANSI[code - 90] + 8
            elif 100 <= code <= 107:
                self.bg = TEXT_FROM_ANSI[code - 100] + 8
            elif code in (38, 48):
                if i < len(codes) and codes[i] == 5 and i + 1 < len(codes):
                    colour = _indexed_colour(codes[i + 1])
                    i += 2
                elif i < len(codes) and codes[i] == 2:
                    colour = -1  # a direct colour: outside the 16
                    i += 4
                else:
                    raise ValueError("SGR %r: colour without its index" % parameters)
                if code == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            # Underline, blink, italics and the like do not change glyph or colour.


def _indexed_colour(index):
    if index < 8:
        return TEXT_FROM_ANSI[index]
    if index < 16:
        return TEXT_FROM_ANSI[index - 8] + 8
    return -index  # outside the 16: can never equal a text-mode colour


def parse_capture(text: str) -> List[List[Cell]]:
    """Rows of cells from `tmux capture-pane -p -e -N` output. The pen carries over
    from one line to the next, as tmux writes it."""
    pen = _Pen()
    rows = []
    for line in text.split("\n")[:ROWS]:
        row = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                match = _SGR.match(line, i)
                if match:
                    pen.apply(match.group(1))
                    i = match.end()
                    continue
                other = _OTHER_ESCAPE.match(line, i)
                if other:
                    i = other.end()
                    continue
                raise ValueError("unexpected escape in the capture: %r" % line[i:i + 12])
            row.append(pen.cell(line[i]))
            i += 1
        rows.append((row + [pen.cell(" ")] * COLUMNS)[:COLUMNS])
    while len(rows) < ROWS:
        rows.append([Cell(" ", 7, 0)] * COLUMNS)
    return rows


# --- comparing ----------------------------------------------------------------------------


def same_cell(a: Cell, b: Cell) -> bool:
    if a.glyph != b.glyph or a.bg != b.bg:
        return False
    return a.glyph in BLANKS or a.fg == b.fg


def first_difference(caller, pane, rows=GAME_ROWS) -> Optional[str]:
    """None when the rows agree, else a description of the first cell that differs."""
    for row in rows:
        for col in range(1, COLUMNS + 1):
            a, b = caller[row - 1][col - 1], pane[row - 1][col - 1]
            if not same_cell(a, b):
                return ("row %d column %d: caller %s, console %s\n  caller : %s\n  console: %s"
                        % (row, col, a.show(), b.show(), row_text(caller, row),
                           row_text(pane, row)))
    return None


def row_text(cells, row) -> str:
    return "".join(cell.glyph for cell in cells[row - 1])


def text_at(cells, row, col, width) -> str:
    return "".join(cell.glyph for cell in cells[row - 1][col - 1:col - 1 + width])


def screen_text(cells, rows=range(1, ROWS + 1)) -> str:
    return "\n".join("%2d|%s|" % (row, row_text(cells, row)) for row in rows)

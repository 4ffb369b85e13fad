"""The door's data files as the end-to-end tests check them, written from the file
layouts (not from the program): the player file TAVIPLAY.DAT, the monthly standings
and the ANSI bulletin TAVI-ON.ANS.

Player file: CR LF after every line; line 1 the 56-character header (month code 1-4,
last month's high name 5-24 and score 25-30, all-time high name 31-50 and score 51-56);
then at most 50 player records of 275 characters (name 1-20, 31 day slots of 5 (day d
at columns 5d+16..5d+20: one hands digit, a day total right-justified in 4), and 100
reserved "0").
"""
import re
import time

PLAYER_FILE = "TAVIPLAY.DAT"
BULLETIN = "TAVI-ON.ANS"
HEADER_LENGTH = 56
RECORD_LENGTH = 275
MOST_LINES = 51


def month_code(t=None):
    t = time.localtime() if t is None else t
    return "%02d%02d" % (t.tm_mon, t.tm_year % 100)


def default_header(code):
    return code + "nobody".ljust(20) + "0".rjust(6) + "Lumo Vartell".ljust(20) + "30000".rjust(6)


def record_name(name):
    """A caller's name as the file keys it: 20 characters, a to z upper-cased."""
    field = name[:20].ljust(20)
    return "".join(c.upper() if "a" <= c <= "z" else c for c in field)


def new_record(name):
    return record_name(name) + "0" * 255


def text_number(text):
    """Leading codes 0-32 skipped, an optional minus, digits up to the first non-digit."""
    i = 0
    while i < len(text) and ord(text[i]) <= 32:
        i += 1
    negative = i < len(text) and text[i] == "-"
    if negative:
        i += 1
    digits = ""
    while i < len(text) and text[i].isdigit():
        digits += text[i]
        i += 1
    value = int(digits) if digits else 0
    return -value if negative else value


def slot(record, day):
    start = 5 * day + 15
    return record[start:start + 5]


def with_slot(record, day, hands, total_text):
    start = 5 * day + 15
    return record[:start] + str(hands) + total_text + record[start + 5:]


def day_score(record, day):
    return text_number(slot(record, day)[1:])


def split_lines(data: bytes):
    """The lines of a file whose every line ends in CR LF; raises on anything else."""
    if not data.endswith(b"\r\n"):
        raise ValueError("file does not end with CR LF: %r" % data[-20:])
    lines = data.split(b"\r\n")[:-1]
    for line in lines:
        if b"\r" in line or b"\n" in line:
            raise ValueError("stray line end inside %r" % line)
    return [line.decode("cp437") for line in lines]


class LayoutError(AssertionError):
    pass


def check_player_file(data: bytes):
    """Checks the exact layout; returns (header, records)."""
    if not data:
        raise LayoutError("player file is empty")
    try:
        lines = split_lines(data)
    except ValueError as error:
        raise LayoutError(str(error)) from None
    if len(lines) > MOST_LINES:
        raise LayoutError("player file has %d lines" % len(lines))
    header, records = lines[0], lines[1:]
    if len(header) != HEADER_LENGTH:
        raise LayoutError("header is %d characters: %r" % (len(header), header))
    if not re.fullmatch(r"\d{4}", header[:4]):
        raise LayoutError("header month code %r" % header[:4])
    for record in records:
        if len(record) != RECORD_LENGTH:
            raise LayoutError("record is %d characters: %r" % (len(record), record))
        for day in range(1, 32):
            if not re.fullmatch(r"\d *\d+", slot(record, day)):
                raise LayoutError("day %d slot %r in %r" % (day, slot(record, day), record[:20]))
        if record[175:] != "0" * 100:
            raise LayoutError("reserved columns changed in %r" % record[:20])
    names = [record[:20] for record in records]
    if len(set(names)) != len(names):
        raise LayoutError("a record is duplicated: %r" % sorted(names))
    return header, records


def format_player_file(header, records):
    return "".join(line + "\r\n" for line in [header] + list(records)).encode("cp437")


# --- the monthly standings ------------------------------------------------------------


class Standing:
    def __init__(self, record, today, viewed):
        self.name = record[:20]
        scores = [day_score(record, day) for day in range(1, 32)]
        self.scores = scores
        self.month_total = sum(scores)
        self.days_played = sum(1 for s in scores if s > 0)
        self.bonus = 0
        self.today_text = str(scores[today - 1]) if 1 <= today <= 31 else "    "
        self.viewed_text = str(scores[viewed - 1]) if 1 <= viewed <= 31 else "    "

    @property
    def net(self):
        return self.month_total + self.bonus


def standings(records, today, viewed):
    players = [Standing(record, today, viewed) for record in records]
    for day in range(31):
        best = None
        for player in players:
            if player.scores[day] > 0 and (best is None or player.scores[day] > best.scores[day]):
                best = player
        if best is not None:
            best.bonus += 100
    return players


def ranking(players):
    """Repeatedly the unplaced player with the highest net above 0 (earlier on a tie);
    stops at the first that does not qualify or whose month total is 0."""
    placed = set()
    order = []
    while True:
        best = None
        for index, player in enumerate(players):
            if index in placed or player.net <= 0:
                continue
            if best is None or player.net > players[best].net:
                best = index
        if best is None or players[best].month_total == 0:
            return order
        placed.add(best)
        order.append(best)


def score_row(rank, player, show_today):
    day_text = player.today_text if show_today else player.viewed_text
    return ("  " + str(rank).rjust(2) + "   " + player.name.ljust(20) + "   " +
            str(player.days_played).rjust(2) + "      " + day_text.rjust(4) + "      " +
            str(player.month_total).rjust(6) + "      " + str(player.bonus).rjust(4) +
            "       " + str(player.net).rjust(6))


def month_top(records):
    players = standings(records, 0, 0)
    order = ranking(players)
    if not order:
        return "nobody".ljust(25) + "0"
    top = players[order[0]]
    return top.name.ljust(20) + str(top.net).rjust(6)


def new_month_header(header, records, code):
    top = month_top(records)
    name, score = top[:20], top[20:26]
    if text_number(score) == 0:
        name = "nobody"
    all_name, all_score = header[30:50], header[50:56]
    if text_number(all_score) < text_number(score):
        all_name, all_score = name, score
    return code + name.ljust(20) + score.rjust(6) + all_name.ljust(20) + all_score.rjust(6)


# --- the bulletin ---------------------------------------------------------------------

ESC = "\x1b"
CLEAR = ESC + "[2J"
MAGENTA = ESC + "[1;35;44m"
GREEN = ESC + "[1;32;44m"
BLACK_ON_GREEN = ESC + "[0;30;42m"
BLUE = ESC + "[44m"
SHADE = "\u2591\u2592\u2593\u2592" * 19 + "\u2591\u2592\u2593"
DOUBLE_RULE = "\u2550" * 79
HEADING_8 = "                             DAYS    TODAY'S    MONTH'S  DAILY HIGH   NET SCORE"
HEADING_9 = " RANK  PLAYER               PLAYED    SCORE      SCORE    BONUS'S     FOR MONTH"
TITLE = " T A V I - O N - G O !   T O P - 1 0   P L A Y E R S   O F   T H E   M O N T H "


def bulletin_heading_lines(header):
    return [
        CLEAR + MAGENTA + SHADE + MAGENTA,
        MAGENTA + DOUBLE_RULE + MAGENTA,
        GREEN + TITLE + MAGENTA,
        MAGENTA + DOUBLE_RULE + MAGENTA,
        BLACK_ON_GREEN + " " * 12 + "ALL TIME HIGH:" + " " * 5 + header[50:56] + "      BY: " +
        header[30:50] + " " * 12 + MAGENTA,
        BLACK_ON_GREEN + " " * 12 + "LAST MONTH'S HIGH: " + header[24:30] + "      BY: " +
        header[4:24] + " " * 12 + MAGENTA,
        MAGENTA + DOUBLE_RULE + MAGENTA,
        GREEN + HEADING_8 + MAGENTA,
        GREEN + HEADING_9 + MAGENTA,
        MAGENTA + DOUBLE_RULE + MAGENTA,
    ]


def expected_bulletin(header, records, today, viewed=None):
    """The bulletin a game ending on `viewed` (default today) writes for this file."""
    viewed = today if viewed is None else viewed
    players = standings(records, today, viewed)
    order = ranking(players)[:min(len(records), 10)]
    lines = bulletin_heading_lines(header)
    if order:
        for rank, index in enumerate(order, start=1):
            lines.append(GREEN + score_row(rank, players[index], viewed == today) + "  " + BLUE)
        lines.append(MAGENTA + DOUBLE_RULE)
        lines.append("")
    return "".join(line + "\r\n" for line in lines).encode("cp437")


ROW_PATTERN = re.compile(
    r"  ([ \d]\d)   (.{20})   ([ \d]\d)      ([- \d]{4})      ([- \d]{6})      ([ \d]{4})"
    r"       ([- \d]{6})")


def check_bulletin(data: bytes):
    """Checks that the bulletin is one whole file of the designed structure (heading
    lines, rows ranked 1, 2, ... by falling net score, closing lines); returns the rows
    as (rank, name, net)."""
    try:
        lines = split_lines(data)
    except ValueError as error:
        raise LayoutError("bulletin: %s" % error) from None
    if len(lines) < 10:
        raise LayoutError("bulletin has %d lines" % len(lines))
    expected = bulletin_heading_lines("")[:4] + bulletin_heading_lines("")[6:]
    got = lines[:4] + lines[6:10]
    if got != expected:
        raise LayoutError("bulletin heading lines differ: %r" % got)
    for number in (4, 5):
        line = lines[number]
        label = "ALL TIME HIGH:" + " " * 5 if number == 4 else "LAST MONTH'S HIGH: "
        pattern = (re.escape(BLACK_ON_GREEN + " " * 12 + label) + r".{6}" + re.escape("      BY: ") +
                   r".{20}" + re.escape(" " * 12 + MAGENTA))
        if not re.fullmatch(pattern, line):
            raise LayoutError("bulletin line %d: %r" % (number + 1, line))
    body = lines[10:]
    if not body:
        return []
    if len(body) < 3 or body[-2:] != [MAGENTA + DOUBLE_RULE, ""]:
        raise LayoutError("bulletin does not close: %r" % body[-2:])
    rows = []
    for rank, line in enumerate(body[:-2], start=1):
        if not (line.startswith(GREEN) and line.endswith("  " + BLUE)):
            raise LayoutError("bulletin row %r" % line)
        match = ROW_PATTERN.fullmatch(line[len(GREEN):-len("  " + BLUE)])
        if not match or int(match.group(1)) != rank:
            raise LayoutError("bulletin row %d: %r" % (rank, line))
        rows.append((rank, match.group(2), int(match.group(7))))
    if len(rows) > 10:
        raise LayoutError("bulletin lists %d rows" % len(rows))
    nets = [net for _, _, net in rows]
    if nets != sorted(nets, reverse=True):
        raise LayoutError("bulletin rows are not ranked: %r" % nets)
    return rows

"""What the web-page tests share: a board whose door has just ended a real game and whose
league has gone round once, so that TAVI-ON.HTM and TAVI-ON.JSON stand beside the
bulletin and TAVILEAG.HTM beside TAVILEAG.JSON at the hub and at the board; the
scoreboard's rows as the caller saw them; and a strict reader of the pages.

The board's player file holds players whose names are made to break pages: code page
437 letters, a quote, a backslash; the caller who plays is named `<B>X</B> & 'CO'`, and
the board's and the hub's names carry markup, an ampersand and quotes too. The league
goes round without a mailer: each packet is moved from the sender's outbound folder into
the receiver's inbound folder with one rename, as a mailer leaves a received file.

The strict reader (`page_problems`) parses a page with html5lib in strict mode, the
HTML standard's own parsing algorithm (the one browsers run) with every parse error it
defines raised instead of repaired: unclosed or stray tags, bad character references, a
missing doctype, duplicate attributes, text where a table allows none. What a parse
cannot see is checked on the tree it gives: the document is UTF-8 and says so first, has
a language, a title and a viewport, holds only the elements and attributes the pages are
made of (so a name that became markup shows as a stray element), no script, no event
handler, and nothing to fetch (no src or href, no url() or @import in its style).
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

LEAGUE = support.program("tavi-league")
FIXED_DEAL_DOOR = support.program("fixed_deal_door")
DEADLINE = 60.0  # seconds for any one step: only a hang trips it

CALLER = "<B>X</B> & 'CO'"
# Players already in the file (written in code page 437): name and day-1 total.
OTHERS = [("ZO\u00eb \"Q\" NG", 500), ("BACK\\SLASH \u00e4", 300), ("ANN LEE", 200)]
BOARD = 11
BOARD_NAME = "<I>Moon</I> & 'Caf\u00e9'"  # written in code page 437
HUB = 1
HUB_NAME = 'Hub "Q" & <Co>'
LEAGUE_NUMBER = 7

SCORE_PAGE = "TAVI-ON.HTM"
SCORE_JSON = "TAVI-ON.JSON"
LEAGUE_PAGE = "TAVILEAG.HTM"
LEAGUE_JSON = "TAVILEAG.JSON"

# The scoreboard's row (1-based columns): rank 3-4, name 8-27, days 31-32, month's score
# 49-54, bonus 61-64, net 72-77.
ROW_FIELDS = {"rank": (3, 4), "name": (8, 27), "days_played": (31, 32),
              "month_score": (49, 54), "daily_high_bonus": (61, 64), "net": (72, 77)}


def read(path, mode="rb"):
    with open(path, mode) as file:
        return file.read()


def strict_json(text):
    """JSON parsed strictly: no NaN or Infinity, no key given twice."""
    def pairs(items):
        keys = [key for key, _ in items]
        if len(keys) != len(set(keys)):
            raise ValueError("a key given twice: %r" % keys)
        return dict(items)

    def constant(name):
        raise ValueError("not JSON: %s" % name)

    return json.loads(text, object_pairs_hook=pairs, parse_constant=constant)


class MadePages:
    """Makes the pages in `temp`: the board's data directory `board/data`, the hub's
    `hub/data`. `scoreboard` holds the rows the caller's scoreboard showed (dicts of
    ROW_FIELDS), `before` and `after` whole UTC seconds around the game's end."""

    def __init__(self, temp):
        self.temp = temp
        self.board_data = os.path.join(temp, "board", "data")
        self.hub_data = os.path.join(temp, "hub", "data")
        os.makedirs(self.board_data)
        os.makedirs(self.hub_data)
        self.callers = []

    def close(self):
        for c in self.callers:
            c.close()

    def make(self):
        header = files.default_header(files.month_code())
        self.header = header
        records = [files.with_slot(files.new_record(name), 1, 1, str(total).rjust(4))
                   for name, total in OTHERS]
        with open(os.path.join(self.board_data, files.PLAYER_FILE), "wb") as player:
            player.write(files.format_player_file(header, records))
        self.before = math.floor(time.time())
        self.scoreboard = self.play()
        self.after = math.ceil(time.time())
        self.league_round()
        return self

    def play(self):
        """One call of the door with the fixed deck: a hand (its rack perfect at once,
        the wager declined), no other; returns the scoreboard's rows as it left."""
        c = tavi.Caller(self.board_data, CALLER, 1, program=FIXED_DEAL_DOOR, turns_per_day=3)
        self.callers.append(c)
        c.start()
        c.pass_title(DEADLINE)
        c.wait_command_prompt(DEADLINE)
        if c.draw("\r", DEADLINE) != "finished":
            raise AssertionError("the fixed deck's first draw did not finish the rack:\n"
                                 + c.text())
        what = c.wait_any([("offer", tavi.WAGER_OFFER, 16), ("another", tavi.ANOTHER_HAND, 13)],
                          timeout=DEADLINE)
        if what == "offer":
            c.key("N")
            c.wait_for(tavi.ANOTHER_HAND, row=13, timeout=DEADLINE)
        c.key("N")
        c.wait_for(tavi.SCOREBOARD_PROMPT, row=23, timeout=DEADLINE)
        rows = []
        for number in range(11, 23):
            row = c.row(number)
            if not row.strip():
                break
            fields = {key: row[first - 1:last].strip() for key, (first, last) in ROW_FIELDS.items()}
            rows.append({key: value if key == "name" else int(value)
                         for key, value in fields.items()})
        c.leave_scoreboard(DEADLINE)
        status = c.wait_exit(DEADLINE)
        if status != 0:
            raise AssertionError("the door ended with %d: %s" % (status, c.stderr_text()))
        return rows

    def league(self, *args):
        done = subprocess.run([LEAGUE] + list(args), capture_output=True, timeout=DEADLINE)
        if done.returncode != 0:
            raise AssertionError("tavi-league %s: %d\n%s%s" % (
                " ".join(args), done.returncode, done.stdout.decode("latin-1"),
                done.stderr.decode("latin-1")))

    def path(self, *parts):
        return os.path.join(self.temp, *parts)

    def league_round(self):
        """The board sends, the hub receives and answers, the board receives."""
        keys = self.path("keys")
        os.mkdir(keys)
        for name in ("hub", "board"):
            self.league("keygen", os.path.join(keys, name + ".key"))
        board_cfg = self.path("board", "league.cfg")
        with open(board_cfg, "wb") as file:
            file.write(("role = board\nleague = %d\nboard = %d\nname = %s\ndata = data\n"
                        "key = %s\noutbound = out\ninbound = in\nhubkey = %s\n"
                        % (LEAGUE_NUMBER, BOARD, BOARD_NAME, os.path.join(keys, "board.key"),
                           os.path.join(keys, "hub.key.pub"))).encode("cp437"))
        hub_cfg = self.path("hub", "league.cfg")
        with open(hub_cfg, "wb") as file:
            file.write(("role = hub\nleague = %d\nboard = %d\nname = %s\ndata = data\n"
                        "key = %s\noutbound = boards/%%BOARD%%/out\n"
                        "inbound = boards/%%BOARD%%/in\nmember = %d %s\n"
                        % (LEAGUE_NUMBER, HUB, HUB_NAME, os.path.join(keys, "hub.key"), BOARD,
                           os.path.join(keys, "board.key.pub"))).encode("cp437"))
        for folder in (self.path("board", "out"), self.path("board", "in"),
                       self.path("hub", "boards", str(BOARD), "in"),
                       self.path("hub", "boards", str(BOARD), "out")):
            os.makedirs(folder)
        self.league("send", board_cfg)
        self.carry(self.path("board", "out"), self.path("hub", "boards", str(BOARD), "in"))
        self.league("receive", hub_cfg)
        self.carry(self.path("hub", "boards", str(BOARD), "out"), self.path("board", "in"))
        self.league("receive", board_cfg)

    @staticmethod
    def carry(outbound, inbound):
        """What a mailer does with one packet: it arrives whole in the inbound folder."""
        names = [name for name in os.listdir(outbound) if name.endswith(".tlp")]
        if len(names) != 1:
            raise AssertionError("%s holds %r, not one packet" % (outbound, names))
        os.rename(os.path.join(outbound, names[0]), os.path.join(inbound, names[0]))


class PagesTestCase(unittest.TestCase):
    """A test with a folder of its own (`self.temp`, kept with TAVI_E2E_KEEP=1) in which
    it may make the pages (`self.made = MadePages(...).make()`)."""

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="tavi-web-")
        self.made = None

    def tearDown(self):
        if self.made:
            self.made.close()
        if os.environ.get("TAVI_E2E_KEEP"):
            print("kept", self.temp)
        else:
            shutil.rmtree(self.temp, ignore_errors=True)


# --- the strict reader ---------------------------------------------------------------

# The elements and attributes the pages are made of.
ELEMENTS = {"html", "head", "meta", "title", "style", "body", "main", "h1", "dl", "div", "dt",
            "dd", "table", "thead", "tbody", "tr", "th", "td", "p", "time"}
ATTRIBUTES = {"lang", "charset", "name", "content", "class", "datetime"}
FETCHING_CSS = re.compile(r"url\s*\(|@import|@font-face|image-set\s*\(", re.IGNORECASE)


def local_name(element):
    return element.tag.rsplit("}", 1)[-1]


def page_problems(data):
    """What is wrong with a page's bytes by the checks above; an empty list for a sound
    page. Needs html5lib (Debian's python3-html5lib)."""
    import html5lib  # noqa: PLC0415 - only the page tests need it

    problems = []
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        return ["not UTF-8: %s" % error]
    if not text.startswith("<!DOCTYPE html>\n"):
        problems.append("the page does not begin with <!DOCTYPE html>")
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        root = parser.parse(text)
    except html5lib.html5parser.ParseError as error:
        return problems + ["parse error: %s" % error]
    head = root.find("head")
    body = root.find("body")
    if root.get("lang") != "en":
        problems.append("no lang on <html>")
    first = head[0] if head is not None and len(head) else None
    if first is None or local_name(first) != "meta" or first.get("charset", "").lower() != "utf-8":
        problems.append("<meta charset=\"utf-8\"> is not the first thing in <head>")
    if not any(local_name(e) == "meta" and e.get("name") == "viewport"
               and "width=device-width" in e.get("content", "") for e in head.iter()):
        problems.append("no viewport for phones")
    title = head.find("title")
    if title is None or not (title.text or "").strip():
        problems.append("no title")
    for element in root.iter():
        name = local_name(element)
        if not isinstance(element.tag, str):
            continue
        if name not in ELEMENTS:
            problems.append("an element <%s> the pages are not made of" % name)
        for attribute in element.attrib:
            if attribute not in ATTRIBUTES:
                problems.append("an attribute %s on <%s>" % (attribute, name))
        if name == "style" and FETCHING_CSS.search(element.text or ""):
            problems.append("the style sheet fetches something: %r" % element.text)
    if body is None or body.find("main") is None:
        problems.append("no <main> in <body>")
    return problems


def cell_texts(data):
    """The table rows of a page as lists of cell texts (html5lib's tree), and the text
    of every <dd>."""
    import html5lib  # noqa: PLC0415

    root = html5lib.parse(data.decode("utf-8"), namespaceHTMLElements=False)
    rows = [["".join(cell.itertext()) for cell in row] for row in root.iter("tr")]
    facts = ["".join(dd.itertext()) for dd in root.iter("dd")]
    return rows, facts


def expected_score_rows(scoreboard):
    """The page's table rows of the scoreboard's rows: heading, then one a rank."""
    heading = ["Rank", "Player", "Days played", "Month's score", "Daily high bonus", "Net score"]
    return [heading] + [[str(row["rank"]), row["name"], str(row["days_played"]),
                         str(row["month_score"]), str(row["daily_high_bonus"]), str(row["net"])]
                        for row in scoreboard]


def expected_league_rows(table):
    """The page's table rows of a TAVILEAG.JSON table."""
    return [["Rank", "Player", "Board", "Net score"]] + [
        [str(p["rank"]), p["name"], p["board_name"], str(p["net"])] for p in table["players"]]

#!/usr/bin/python3
"""The InterBBS league over a real mailer: three binkd daemons on the loopback
interface, a hub (server only) and two boards (client only, calling the hub), each
with its own configuration, a node line per link with its outbox and inbox folders, and
binkd's exec hook running `tavi-league receive` on every packet it receives.

Each board has a real call of the door (build/fixed_deal_door, the door with one fixed
deck, so every hand scores), then sends its standings; binkd carries both snapshots to
the hub, the hub's receive merges them and puts the league packet into each board's
outbox, a poll of each board brings it home, and both boards' TAVILEAG.TXT and
TAVILEAG.JSON must show both boards' players with the net scores of their player files
(worked out here from the file layout). Then a replayed, a tampered and two strangers'
packets go over the same link to the hub, and a replayed league packet to a board:
each lands in the bad folder with one log line, and nothing else changes.

binkd cannot be handed a listening socket, so the hub's port is picked at random and
picked again when binkd's log says the address is in use. Every wait is for an event (a
log line, a file, a file's contents); the deadlines only stop a hang. Without binkd
the test is skipped (exit 77).
"""
import json
import os
import random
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
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
DEADLINE = 60.0  # seconds for any one event: only a hang trips it
POLL = 0.05
HUB = 1
BOARDS = {11: ("Ann Lee", "Moonlight BBS", 1), 12: ('Zo\u00eb "Q" Ng', "Sunny Side", 2)}
LEAGUE_NUMBER = 7


def address(board):
    return "1:999/%d@fidonet" % board


def wait_for(predicate, what, timeout=DEADLINE):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("no %s within %.0f s" % (what, timeout))
        time.sleep(POLL)


def read(path, mode="rb"):
    try:
        with open(path, mode) as file:
            return file.read()
    except FileNotFoundError:
        return None


def write_like_a_writer(folder, name, data):
    """A file into a mailer's outbox as tavi-league writes one: a dot-name, then renamed."""
    os.makedirs(folder, exist_ok=True)
    hidden = os.path.join(folder, "." + name)
    with open(hidden, "wb") as file:
        file.write(data)
    os.rename(hidden, os.path.join(folder, name))


def tree(folder):
    """Every file under a folder with its bytes, but the lock files (a lock keeps the
    number of the next in its line there, however it ends)."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if name.endswith(".LCK"):
                continue
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = read(path)
    return found


class Binkd:
    """One binkd daemon in the foreground, its log in its own folder."""

    def __init__(self, folder, text, args):
        self.folder = folder
        self.config = os.path.join(folder, "binkd.cfg")
        self.log = os.path.join(folder, "binkd.log")
        with open(self.config, "w") as file:
            file.write(text)
        self.output = open(os.path.join(folder, "binkd.out"), "wb")
        self.process = subprocess.Popen([BINKD] + args + [self.config], stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def log_text(self):
        return (read(self.log) or b"").decode("latin-1")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


def binkd_common(folder, me, boxes):
    """The lines every daemon's configuration has; makes its folders (a sysop does once)."""
    for sub in ["outb", "inb"] + boxes:
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    return "\n".join([
        "domain fidonet %s 1" % os.path.join(folder, "outb"),
        "address %s" % address(me),
        'sysname "TAVI league node %d"' % me,
        'sysop "Sysop %d"' % me,
        'location "loopback"',
        "nodeinfo 115200,TCP,BINKP",
        "log %s" % os.path.join(folder, "binkd.log"),
        "loglevel 4",
        "inbound %s" % os.path.join(folder, "inb"),
        "inbound-nonsecure %s" % os.path.join(folder, "inb"),
        "rescan-delay 1",
        "call-delay 1",
        "",
    ])


@unittest.skipUnless(os.path.exists(BINKD), "binkd is not installed")
class LeagueOverBinkdTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="tavi-league-")
        self.daemons = []
        self.callers = []
        keys = os.path.join(self.temp, "keys")
        os.mkdir(keys)
        for name in ["hub", "stranger"] + ["board%d" % b for b in BOARDS]:
            self.league(["keygen", os.path.join(keys, name + ".key")])
        self.keys = keys

    def tearDown(self):
        for c in self.callers:
            c.close()
        for daemon in self.daemons:
            daemon.stop()
        if os.environ.get("TAVI_E2E_KEEP"):
            print("kept", self.temp)
        else:
            shutil.rmtree(self.temp, ignore_errors=True)

    def league(self, args, check=True):
        done = subprocess.run([LEAGUE] + args, capture_output=True, text=True,
                              encoding="latin-1", timeout=DEADLINE)
        if check and done.returncode != 0:
            raise AssertionError("tavi-league %s: %d\n%s%s" % (" ".join(args), done.returncode,
                                                               done.stdout, done.stderr))
        return done

    def path(self, *parts):
        return os.path.join(self.temp, *parts)

    # --- the three systems -------------------------------------------------------------

    def start_hub(self):
        folder = self.path("hub")
        os.makedirs(folder)
        members = "".join("member = %d %s\n" % (b, self.path("keys", "board%d.key.pub" % b))
                          for b in BOARDS)
        with open(self.path("hub", "league.cfg"), "w") as file:
            file.write("# the league's hub\nrole = hub\nleague = %d\nboard = %d\n"
                       "name = League Hub\ndata = data\nkey = %s\n"
                       "outbound = boards/%%BOARD%%/out\ninbound = boards/%%BOARD%%/in\n%s"
                       % (LEAGUE_NUMBER, HUB, self.path("keys", "hub.key"), members))
        nodes = "".join(
            "node %s -noproxy - pw%d - %s %s\n" % (address(b), b, self.path("hub", "boards", str(b), "out"),
                                                   self.path("hub", "boards", str(b), "in"))
            for b in BOARDS)
        rng = random.Random()
        for _ in range(20):
            port = rng.randrange(20000, 60000)
            boxes = ["boards/%d/%s" % (b, box) for b in BOARDS for box in ("in", "out")]
            text = (binkd_common(folder, HUB, boxes) + "iport %d\nlisten 127.0.0.1\n" % port + nodes +
                    'exec "%s receive %s" *.tlp\n' % (LEAGUE, self.path("hub", "league.cfg")))
            if os.path.exists(self.path("hub", "binkd.log")):
                os.remove(self.path("hub", "binkd.log"))
            hub = Binkd(folder, text, ["-s"])
            listening = "listen on 127.0.0.1:%d" % port
            outcome = wait_for(lambda: ("listening" if listening in hub.log_text() else
                                        "in use" if "Address already in use" in hub.log_text() else
                                        "ended" if hub.process.poll() is not None else None),
                               "hub binkd listening")
            if outcome == "listening":
                self.daemons.append(hub)
                self.hub = hub
                return port
            hub.stop()
            self.assertEqual(outcome, "in use", hub.log_text())
        raise AssertionError("no free port for the hub in 20 tries")

    def start_board(self, board, port):
        folder = self.path("b%d" % board)
        os.makedirs(os.path.join(folder, "data"))
        name = BOARDS[board][1]
        with open(os.path.join(folder, "league.cfg"), "w") as file:
            file.write("role = board\nleague = %d\nboard = %d\nname = %s\ndata = data\n"
                       "key = %s\noutbound = league/out\ninbound = league/in\nhubkey = %s\n"
                       % (LEAGUE_NUMBER, board, name, self.path("keys", "board%d.key" % board),
                          self.path("keys", "hub.key.pub")))
        text = (binkd_common(folder, board, ["league/in", "league/out"]) +
                "node %s -noproxy 127.0.0.1:%d pw%d - %s %s\n"
                % (address(HUB), port, board, os.path.join(folder, "league", "out"),
                   os.path.join(folder, "league", "in")) +
                'exec "%s receive %s" *.tlp\n' % (LEAGUE, os.path.join(folder, "league.cfg")))
        daemon = Binkd(folder, text, ["-c"])
        self.daemons.append(daemon)
        return daemon

    def poll_hub(self, board):
        """The board calls the hub (binkd -n -P leaves a poll flag for its running client)."""
        subprocess.run([BINKD, "-n", "-P", address(HUB), self.path("b%d" % board, "binkd.cfg")],
                       capture_output=True, timeout=DEADLINE)

    def play_call(self, board):
        """One real call on the board: `hands` hands of the fixed deck, then goodbye."""
        name, _, hands = BOARDS[board]
        c = tavi.Caller(self.path("b%d" % board, "data"), name, 1, program=FIXED_DEAL_DOOR,
                        turns_per_day=3)
        self.callers.append(c)
        c.start()
        c.pass_title(DEADLINE)
        for hand in range(hands):
            c.wait_command_prompt(DEADLINE)
            # The first draw, discarded, makes the rack perfect; the wager is declined.
            self.assertEqual(c.draw("\r", DEADLINE), "finished", c.text())
            what = c.wait_any([("offer", tavi.WAGER_OFFER, 16), ("another", tavi.ANOTHER_HAND, 13)],
                              timeout=DEADLINE)
            if what == "offer":
                c.key("N")
                c.wait_for(tavi.ANOTHER_HAND, row=13, timeout=DEADLINE)
            c.key("Y" if hand < hands - 1 else "N")
        c.leave_scoreboard(DEADLINE)
        self.assertEqual(c.wait_exit(DEADLINE), 0, c.stderr_text())

    def expected_players(self, board):
        """(name, net) of every player the board's scoreboard ranks, from TAVIPLAY.DAT."""
        data = read(self.path("b%d" % board, "data", files.PLAYER_FILE))
        _, records = files.check_player_file(data)
        players = files.standings(records, 0, 0)
        return [(players[i].name.rstrip(), players[i].net) for i in files.ranking(players)]

    def table(self, folder):
        text = read(os.path.join(folder, "TAVILEAG.JSON"), "r")
        return json.loads(text) if text else None

    def players_of(self, table):
        return sorted((p["board"], p["board_name"], p["name"], p["net"])
                      for p in (table or {}).get("players", []))

    def bad_lines(self, log_path):
        return [line for line in (read(log_path, "r") or "").splitlines() if " bad packet " in line]

    # --- the test ----------------------------------------------------------------------

    def test_both_boards_show_both_boards_players_and_bad_packets_change_nothing(self):
        port = self.start_hub()
        for board in BOARDS:
            self.start_board(board, port)
        for board in BOARDS:
            self.play_call(board)
        expected = []
        for board in BOARDS:
            players = self.expected_players(board)
            self.assertEqual(len(players), 1, players)
            self.assertGreater(players[0][1], 0)
            expected += [(board, BOARDS[board][1], name, net)
                         for name, net in players]
        expected.sort()

        # Send on both boards; binkd carries the snapshots, the hub's exec takes them.
        for board in BOARDS:
            self.league(["send", self.path("b%d" % board, "league.cfg")])
        hub_data = self.path("hub", "data")
        wait_for(lambda: self.players_of(self.table(hub_data)) == expected,
                 "hub table of both boards")
        outboxes = {b: self.path("hub", "boards", str(b), "out") for b in BOARDS}
        newest = self.table(hub_data)["sequence"]
        packet_name = "tavi-%d-%d-%d.tlp" % (LEAGUE_NUMBER, HUB, newest)
        for board in BOARDS:
            wait_for(lambda: os.path.exists(os.path.join(outboxes[board], packet_name)),
                     "league packet for board %d" % board)
        # Every league packet the hub wrote so far: the earlier ones are replays later.
        written = sorted(name for name in os.listdir(outboxes[11]) if not name.startswith("."))
        old_league_packets = {name: read(os.path.join(outboxes[11], name)) for name in written}

        # Each board calls the hub and its exec writes the league's table.
        for board in BOARDS:
            self.poll_hub(board)
        for board in BOARDS:
            data = self.path("b%d" % board, "data")
            table = wait_for(lambda: (lambda t: t if t and t["sequence"] == newest else None)(
                self.table(data)), "league table on board %d" % board)
            self.assertEqual(self.players_of(table), expected)
            self.assertEqual(table["league"], LEAGUE_NUMBER)
            self.assertEqual(table["month"], self.table(hub_data)["month"])
            self.assertEqual(sorted((m["board"], m["name"]) for m in table["boards"]),
                             sorted((b, BOARDS[b][1]) for b in BOARDS))
            text = read(os.path.join(data, "TAVILEAG.TXT")).decode("cp437").split("\r\n")
            for rank, (row_board, board_name, name, net) in enumerate(
                    sorted(expected, key=lambda p: (-p[3], p[0])), start=1):
                row = "%4d  %s  %s  %9d" % (rank, name.ljust(20), board_name.ljust(30), net)
                self.assertIn(row, text)
            ansi = read(os.path.join(data, "TAVILEAG.ANS")).decode("cp437")
            for _, board_name, name, _ in expected:
                self.assertIn(name, ansi)
                self.assertIn(board_name, ansi)
            self.assertEqual(self.bad_lines(os.path.join(data, "TAVILEAG.LOG")), [])
            # The receive replaces its sequence file after the tables and removes the
            # packets it took last: once they are gone, the board's files stand still.
            inbound = self.path("b%d" % board, "league", "in")
            wait_for(lambda: not os.listdir(inbound), "board %d's inbound emptied" % board)
        self.assertEqual(self.bad_lines(os.path.join(hub_data, "TAVILEAG.LOG")), [])
        for board in BOARDS:
            wait_for(lambda: not os.listdir(outboxes[board]), "hub outbox %d emptied" % board)

        # Packets that change nothing, over the same link from board 11 to the hub.
        hub_before = tree(hub_data)
        kept = sorted(n for n in hub_before if n.startswith("snapshot-11-"))
        self.assertEqual(len(kept), 1, sorted(hub_before))
        accepted = hub_before[kept[0]]
        sequence = int(accepted.split(b"\nsequence ")[1].split(b"\n")[0])
        tampered = accepted.replace(b"\nplayer ", b"\nplayer 9", 1)
        bad = {
            "tavi-7-11-%d.tlp" % sequence: (accepted, "is not newer than the last one taken"),
            "tavi-7-11-%d.tlp" % (sequence - 1): (tampered, "bad signature"),
        }
        for board, key in ((13, "stranger"), (11, "stranger")):
            folder = self.path("stranger%d" % board)
            os.makedirs(os.path.join(folder, "data"))
            shutil.copy(self.path("b11", "data", files.PLAYER_FILE), os.path.join(folder, "data"))
            with open(os.path.join(folder, "league.cfg"), "w") as file:
                file.write("role = board\nleague = 7\nboard = %d\nname = Stranger\ndata = data\n"
                           "key = %s\noutbound = out\ninbound = in\nhubkey = %s\n"
                           % (board, self.path("keys", key + ".key"), self.path("keys", "hub.key.pub")))
            self.league(["send", os.path.join(folder, "league.cfg")])
            (name,) = os.listdir(os.path.join(folder, "out"))
            bad["stranger-" + name] = (read(os.path.join(folder, "out", name)),
                                       "unknown board 13" if board == 13 else "bad signature")
        board_outbox = self.path("b11", "league", "out")
        for name, (data, _) in bad.items():
            write_like_a_writer(board_outbox, name.replace("stranger-", ""), data)
        bad = {name.replace("stranger-", ""): value for name, value in bad.items()}

        hub_bad = self.path("hub", "boards", "11", "bad")
        wait_for(lambda: len(self.bad_lines(os.path.join(hub_data, "TAVILEAG.LOG"))) == len(bad),
                 "a log line for each bad packet")
        wait_for(lambda: os.path.isdir(hub_bad) and sorted(os.listdir(hub_bad)) == sorted(bad),
                 "the bad packets in the hub's bad folder")
        for name, (data, reason) in bad.items():
            self.assertEqual(read(os.path.join(hub_bad, name)), data)
            lines = [line for line in self.bad_lines(os.path.join(hub_data, "TAVILEAG.LOG"))
                     if "/%s:" % name in line]
            self.assertEqual(len(lines), 1, name)
            self.assertIn(reason, lines[0])
        hub_after = tree(hub_data)
        self.assertEqual(hub_after.pop("TAVILEAG.LOG")[:len(hub_before["TAVILEAG.LOG"])],
                         hub_before.pop("TAVILEAG.LOG"))
        self.assertEqual(hub_after, hub_before)
        for board in BOARDS:
            self.assertEqual(os.listdir(outboxes[board]), [])
        self.assertEqual(os.listdir(self.path("hub", "boards", "11", "in")), [])

        # An old league packet replayed to a board: moved aside, the board's table stays.
        old_name = ([n for n in old_league_packets if n != packet_name] or [packet_name])[0]
        board_data = self.path("b11", "data")
        board_before = tree(board_data)
        write_like_a_writer(outboxes[11], old_name, old_league_packets[old_name])
        self.poll_hub(11)
        board_bad = self.path("b11", "league", "bad")
        wait_for(lambda: os.path.exists(os.path.join(board_bad, old_name)),
                 "the replayed league packet in the board's bad folder")
        wait_for(lambda: len(self.bad_lines(os.path.join(board_data, "TAVILEAG.LOG"))) == 1,
                 "the board's log line")
        self.assertIn("is not newer than the last one taken",
                      self.bad_lines(os.path.join(board_data, "TAVILEAG.LOG"))[0])
        board_after = tree(board_data)
        board_after.pop("TAVILEAG.LOG")
        board_before.pop("TAVILEAG.LOG")
        self.assertEqual(board_after, board_before)


if __name__ == "__main__":
    if not os.path.exists(BINKD):
        print("binkd is not installed: skipped")
        sys.exit(77)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

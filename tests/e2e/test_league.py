#!/usr/bin/python3
"""The InterBBS league over a real mailer, set up as the league guide (docs/LEAGUE.md)
sets it up: three binkd daemons on the loopback interface, a hub (server only) and two
boards (client only, calling the hub), each with its own configuration, a node line per
link with its outbox and inbox folders, and binkd's immediate exec hook
(`exec "!/path/tavi-league receive CONFIG" *.tlp`, every program by its full path)
running `tavi-league receive` on every packet it receives, while the call is up.

Each board has a real call of the door (build/fixed_deal_door, the door with one fixed
deck, so every hand scores), then sends its standings, as its hourly cron line does, and
nothing else: the packet in its outbox has its daemon call the hub, the hub's receive
merges the snapshot and puts the league packet into the board's outbox, and binkd sends
it back in the same session, where the board's receive writes the table. So each send
is one call, and when that call has ended the board's table includes its own snapshot
(board 11, sending first, gets board 12's players with its next send). Both boards'
TAVILEAG.TXT and TAVILEAG.JSON must then show both boards' players with the net scores
of their player files (worked out here from the file layout). Then a replayed, a
tampered and two strangers' packets go over the same link to the hub, and a replayed
league packet to a board that polls the hub: each lands in the bad folder with one log
line, and nothing else changes.

binkd cannot be handed a listening socket, so the hub's port is picked at random and
picked again when binkd's log says the address is in use. Every wait is for an event (a
log line, a file, a file's contents); the deadlines only stop a hang. Without binkd
the test is skipped (exit 77).
"""
import json
import os
import random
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
        self.boards = {}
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
                    'exec "!%s receive %s" *.tlp\n' % (LEAGUE, self.path("hub", "league.cfg")))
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
                'exec "!%s receive %s" *.tlp\n' % (LEAGUE, os.path.join(folder, "league.cfg")))
        daemon = Binkd(folder, text, ["-c"])
        self.daemons.append(daemon)
        self.boards[board] = daemon
        return daemon

    def send_and_call(self, board):
        """The board's cron line: `send`, nothing else. Its daemon calls the hub because
        the outbox holds the packet; returns the sequences of the league packets the
        board received in the session that carried its snapshot, once that session has
        ended."""
        done = self.league(["send", self.path("b%d" % board, "league.cfg")])
        sent = re.search(r"^tavi-league: sent (\S+): ", done.stdout, re.M)
        self.assertIsNotNone(sent, done.stdout)
        daemon = self.boards[board]
        session = wait_for(lambda: re.search(r"\[(\d+)\] sent: %s " % re.escape(sent.group(1)),
                                             daemon.log_text()),
                           "board %d's call that carries %s" % (board, sent.group(1))).group(1)
        ended = r"\[%s\] done \(to %s, OK" % (session, re.escape(address(HUB)))
        wait_for(lambda: re.search(ended, daemon.log_text()), "the end of that call")
        return sorted(int(n) for n in re.findall(
            r"\[%s\] rcvd: tavi-%d-%d-(\d+)\.tlp " % (session, LEAGUE_NUMBER, HUB),
            daemon.log_text()))

    def poll_hub(self, board):
        """The board's daemon is told to call the hub with nothing to send (binkd -n -P
        leaves it a poll flag; it exits 1 whatever happens, which is why no cron line of
        the guide uses it). Returns the files the board received in that call, once it
        has ended."""
        daemon = self.boards[board]
        ended = r"\[(\d+)\] done \(to %s, OK" % re.escape(address(HUB))
        calls = len(re.findall(ended, daemon.log_text()))
        subprocess.run([BINKD, "-n", "-P", address(HUB), self.path("b%d" % board, "binkd.cfg")],
                       capture_output=True, timeout=DEADLINE)
        session = wait_for(lambda: (lambda found: found[calls] if len(found) > calls else None)(
            re.findall(ended, daemon.log_text())), "board %d's poll of the hub" % board)
        return re.findall(r"\[%s\] rcvd: (\S+) " % session, daemon.log_text())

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

        hub_data = self.path("hub", "data")
        outboxes = {b: self.path("hub", "boards", str(b), "out") for b in BOARDS}

        def own(board):
            return [p for p in expected if p[0] == board]

        # Board 11 sends first: the call that carries its snapshot brings back a table
        # of its own players (board 12 has sent nothing yet).
        received = self.send_and_call(11)
        self.assertTrue(received, "board 11's call brought back no league packet")
        first = self.table(self.path("b11", "data"))
        self.assertEqual(first and first["sequence"], received[-1])
        self.assertEqual(self.players_of(first), own(11))
        # The same table waits in board 12's outbox on the hub until board 12 calls: its
        # bytes are a replay later.
        waiting = sorted(n for n in os.listdir(outboxes[12]) if not n.startswith("."))
        self.assertTrue(waiting, "no league packet waits for board 12")
        old_league_packets = {name: read(os.path.join(outboxes[12], name)) for name in waiting}

        # Board 12's call brings back both boards' players, and board 11's next send the
        # same.
        for board in (12, 11):
            received = self.send_and_call(board)
            self.assertTrue(received, "board %d's call brought back no league packet" % board)
            table = self.table(self.path("b%d" % board, "data"))
            self.assertEqual(table and table["sequence"], received[-1])
            self.assertEqual(self.players_of(table), expected)
        self.assertEqual(self.players_of(self.table(hub_data)), expected)
        newest = self.table(hub_data)["sequence"]
        self.assertEqual(self.table(self.path("b11", "data"))["sequence"], newest)

        for board in BOARDS:
            data = self.path("b%d" % board, "data")
            table = self.table(data)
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
            # The receive ran inside the call, which has ended: it took every packet.
            self.assertEqual(os.listdir(self.path("b%d" % board, "league", "in")), [])
        self.assertEqual(self.bad_lines(os.path.join(hub_data, "TAVILEAG.LOG")), [])
        # What the hub wrote for board 11 went back in board 11's call.
        self.assertEqual(os.listdir(outboxes[11]), [])

        # Packets that change nothing, over the same link from board 11 to the hub.
        hub_before = tree(hub_data)
        outboxes_before = {b: sorted(os.listdir(outboxes[b])) for b in BOARDS}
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
            self.assertEqual(sorted(os.listdir(outboxes[board])), outboxes_before[board])
        self.assertEqual(os.listdir(self.path("hub", "boards", "11", "in")), [])

        # An old league packet replayed to a board: a poll of the board (a call with
        # nothing to send, so the hub writes no new table that would take the waiting
        # packet's place) brings it; it is moved aside and the board's table stays.
        old_name = sorted(old_league_packets)[0]
        board_data = self.path("b11", "data")
        board_before = tree(board_data)
        write_like_a_writer(outboxes[11], old_name, old_league_packets[old_name])
        self.assertEqual(self.poll_hub(11), [old_name])
        board_bad = self.path("b11", "league", "bad")
        self.assertEqual(os.listdir(board_bad), [old_name])
        self.assertEqual(read(os.path.join(board_bad, old_name)), old_league_packets[old_name])
        bad_lines = self.bad_lines(os.path.join(board_data, "TAVILEAG.LOG"))
        self.assertEqual(len(bad_lines), 1, bad_lines)
        self.assertIn("is not newer than the last one taken", bad_lines[0])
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

#!/usr/bin/python3
"""Crashes: processes killed with SIGKILL at random moments while they write the data
files. After every kill each file must be the old version or the new one (never
empty, torn or missing), and every hand recorded before the kill must still be there.

Three loops:
- standings: build/standings_crash_driver (linked with the real standings code) runs a
  script of calls (new callers appended, hands recorded, monthly resets, bulletins) and
  is killed after a random 0..40 ms; at least 200 rounds (TAVI_CRASH_ROUNDS raises it).
  A model of the two files, written from their layouts, gives the version before and
  after every command of the script.
- the door: build/tavi-on is driven by a scripted caller to the moment it records a
  hand, appends a new caller, writes the bulletin or resets the month, and killed as
  soon as its temporary file appears, or 0..2 ms later (TAVI_CRASH_DOOR_ROUNDS).
- qmaker: driven on a pseudo-terminal to a delete or a toggle of TAVIEVNT.DAT and
  killed as soon as its temporary file appears, 0..2 ms later, or 0..4 ms after the
  key that starts the rewrite (TAVI_CRASH_QMAKER_ROUNDS).

Each loop counts the kills that landed while a temporary file existed ("<name>.tmp."
files seen after the kill, then removed): the proof is only as good as that count.
"""
import concurrent.futures
import copy
import fcntl
import os
import pty
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import tavi_files as files  # noqa: E402

BUILD_DIR = tavi.BUILD_DIR
DRIVER = os.path.abspath(os.path.join(BUILD_DIR, "standings_crash_driver"))
KILL_ON_CREATE = os.path.abspath(os.path.join(BUILD_DIR, "kill_on_create"))
QMAKER = os.path.abspath(os.path.join(BUILD_DIR, "qmaker"))
ROUNDS = max(200, int(os.environ.get("TAVI_CRASH_ROUNDS", "200")))
DOOR_ROUNDS = int(os.environ.get("TAVI_CRASH_DOOR_ROUNDS", "24"))
QMAKER_ROUNDS = int(os.environ.get("TAVI_CRASH_QMAKER_ROUNDS", "200"))
SEED = int(os.environ.get("TAVI_E2E_SEED", time.time_ns()))
TURNS = 9
DRIVER_DAY = 10  # the driver's clock shows the 10th


def temp_files(workdir, names):
    return [entry for entry in os.listdir(workdir)
            if any(entry.startswith(name + ".tmp.") for name in names)]


def remove_temp_files(workdir, names):
    found = temp_files(workdir, names)
    for entry in found:
        os.remove(os.path.join(workdir, entry))
    return len(found)


def read_or_none(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


class TempFileWatch:
    """Kills `process` the moment its rewrite of `name` begins: build/kill_on_create
    watches the directory (inotify) for the temporary file and sends SIGKILL at once, or
    `delay` seconds later. Set it up before the key that starts the rewrite."""

    def __init__(self, process, workdir, name, delay=0.0, timeout=10.0):
        self.process = process
        self.killer = subprocess.Popen(
            [KILL_ON_CREATE, workdir, name + ".tmp.", str(process.pid), str(int(delay * 1e6)),
             str(int(timeout * 1000))], stdout=subprocess.PIPE, text=True)
        ready = self.killer.stdout.readline().strip()
        if ready != "ready":
            raise AssertionError("kill_on_create did not start: %r" % ready)

    def wait(self):
        """True when the temporary file was created before the kill."""
        seen = self.killer.stdout.readline().strip() == "seen"
        self.killer.wait()
        self.killer.stdout.close()
        self.process.wait()
        return seen


def write_file(path, data):
    with open(path, "wb") as file:
        file.write(data)


class Files:
    """The model of the player file and the bulletin, as the driver's commands change
    them."""

    def __init__(self, month, year):
        self.month, self.year = month, year
        self.header = files.default_header(self.code())
        self.records = []
        self.bulletin = None

    def code(self):
        return "%02d%02d" % (self.month, self.year % 100)

    def player_bytes(self):
        return files.format_player_file(self.header, self.records)

    def names(self):
        return [record[:20] for record in self.records]

    def after(self, command):
        state = copy.deepcopy(self)
        kind = command[0]
        if kind == "append":
            state.records.append(files.new_record(command[1]))
        elif kind == "record":
            _, day, score, name = command
            index = state.names().index(files.record_name(name))
            record = state.records[index]
            hands = int(files.slot(record, day)[0])
            total = files.text_number(files.slot(record, day)[1:]) + score
            played = hands + (1 if score != 0 else 0)
            state.records[index] = files.with_slot(record, day, played, str(total).rjust(4))
        elif kind == "reset":
            _, state.month, state.year = command
            state.header = files.new_month_header(self.header, self.records, state.code())
            state.records = []
        elif kind == "bulletin":
            state.bulletin = files.expected_bulletin(self.header, self.records, DRIVER_DAY)
        return state


def command_text(command):
    kind = command[0]
    if kind == "append":
        return "append " + command[1]
    if kind == "record":
        return "record %d %d %s" % (command[1], command[2], command[3])
    if kind == "reset":
        return "reset %d %d" % (command[1], command[2])
    return kind


def next_command(rng, state, serial):
    """A random command that the state allows: hands only on days with turns left,
    at most 40 callers a month, scores that keep a day total within four digits."""
    choice = rng.random()
    if not state.records or (choice < 0.12 and len(state.records) < 40):
        return ("append", "Crash Caller %d" % serial)
    if choice < 0.16:
        month, year = (state.month % 12) + 1, state.year + (1 if state.month == 12 else 0)
        return ("reset", month, year)
    if choice < 0.30:
        return ("bulletin",)
    record = rng.choice(state.records)
    open_days = [d for d in range(1, 29) if int(files.slot(record, d)[0]) < TURNS]
    if not open_days:
        return ("bulletin",)
    day = rng.choice(open_days)
    score = rng.choice([0, rng.randint(5, 755)])
    return ("record", day, score, record[:20].rstrip())


QUESTION_FILE = "TAVIEVNT.DAT"


def question_key():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("TAVI_QUESTION_KEY:"):
                return line.rstrip("\n").split("=", 1)[1].encode("ascii")
    raise RuntimeError("TAVI_QUESTION_KEY is not in the build's cache")


def scramble(line):
    key = question_key()
    return bytes(b ^ key[i % len(key)] ^ 0x80 for i, b in enumerate(line))


# Five questions; only the third holds the keyword "zebra".
QUESTIONS = [line.encode("ascii") for line in [
    "Capital of France?", "", "", "Answer: ", "Paris", " 5",
    "Largest planet?", "", "", "Answer: ", "Jupiter", " 8",
    "Which animal has", "black and white", "stripes?", "Animal: ", "Zebra", " 6",
    "Who painted the", "Mona Lisa?", "", "Painter: ", "Leonardo", " 7",
    "Two plus two?", "", "", "Number: ", "4", " 3",
]]


class PtyProgram:
    """A program at a terminal of 80 x 25 (a pseudo-terminal this script holds), its
    output fed to a pyte screen by a reader thread."""

    def __init__(self, argv, cwd):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
        self.process = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)
        self.master = master
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self.read_loop, daemon=True)
        self.reader.start()

    def read_loop(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.master_closed = True
                    self.lock.notify_all()
                    return
                self.stream.feed(data)
                self.lock.notify_all()

    def wait_for(self, text, timeout=20.0):
        deadline = time.monotonic() + timeout
        with self.lock:
            while not any(text in line for line in self.screen.display):
                left = deadline - time.monotonic()
                if left <= 0 or getattr(self, "master_closed", False):
                    raise AssertionError("never shown: %r\n%s" % (text, "\n".join(self.screen.display)))
                self.lock.wait(min(left, 0.2))

    def send(self, text):
        os.write(self.master, text.encode("ascii"))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=5)
        os.close(self.master)


class CrashLoopTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="tavi-crash-")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def test_standings_operations_killed_at_random_leave_whole_files(self):
        rng = random.Random(SEED)
        state = Files(3, 2026)
        # The first round starts from a file made by the driver itself.
        with open(os.path.join(self.workdir, files.PLAYER_FILE), "wb") as file:
            file.write(state.player_bytes())
        names = (files.PLAYER_FILE, files.BULLETIN)
        serial = 0
        figures = {"kills": 0, "during a write step": 0, "with a temporary file": 0,
                   "new version found": 0, "commands done": 0, "hands recorded": 0}
        for round_number in range(ROUNDS):
            script = [("clock", state.month, state.year)]
            states = [state]  # after the clock command: as before
            for _ in range(120):
                serial += 1
                command = next_command(rng, states[-1], serial)
                script.append(command)
                states.append(states[-1].after(command))
            text = "".join(("clock %d %d" % c[1:] if c[0] == "clock" else command_text(c)) + "\n"
                           for c in script)
            driver = subprocess.Popen([DRIVER], cwd=self.workdir, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            driver.stdin.write(text.encode("cp437"))
            driver.stdin.flush()
            time.sleep(rng.uniform(0, 0.040))
            driver.kill()
            out, err = driver.communicate()
            driver.stdin.close()
            figures["kills"] += 1
            begun, done = -1, -1
            for line in out.decode().splitlines():
                mark, number = line.split()[:2]
                self.assertIn(mark, "BD", "driver failed: %s %s" % (line, err.decode()))
                if mark == "B":
                    begun = int(number)
                else:
                    done = int(number)
            self.assertGreater(len(script), begun + 1, "the script ran out before the kill")
            with_temp = remove_temp_files(self.workdir, names)
            figures["with a temporary file"] += 1 if with_temp else 0
            player = read_or_none(os.path.join(self.workdir, files.PLAYER_FILE))
            bulletin = read_or_none(os.path.join(self.workdir, files.BULLETIN))
            self.assertIsNotNone(player, "round %d: the player file is missing" % round_number)
            files.check_player_file(player)
            if bulletin is not None:
                files.check_bulletin(bulletin)
            # states[k] is the version after command k (command 0 sets the clock only).
            candidates = [max(done, 0)]
            if begun > done and begun > 0:
                figures["during a write step"] += 1
                candidates.append(begun)
            matches = [k for k in candidates
                       if states[k].player_bytes() == player and states[k].bulletin == bulletin]
            self.assertTrue(matches, "round %d: killed in %r; the files are neither the old "
                            "nor the new version\nplayer file: %r\nexpected: %r"
                            % (round_number, script[begun] if begun >= 0 else None,
                               player[:300], states[candidates[-1]].player_bytes()[:300]))
            taken = matches[-1]
            if taken != candidates[0]:
                figures["new version found"] += 1
            state = states[taken]
            # Commands 1 .. taken of the script took effect.
            figures["commands done"] += taken
            figures["hands recorded"] += sum(1 for c in script[1:taken + 1] if c[0] == "record")
        print("standings crash loop: rounds %d, %s, lost: 0 (seed %d)"
              % (ROUNDS, ", ".join("%s %d" % item for item in figures.items()), SEED))
        self.assertGreater(figures["with a temporary file"], ROUNDS // 10,
                           "too few kills landed while a file was being rewritten")

    # --- the door, killed while it writes --------------------------------------------

    def door_round(self, index, rng):
        """One door killed at one of the four moments; returns (moment, temp file seen
        before the kill, temp files left after it, new version found)."""
        moment = ("record", "append", "bulletin", "reset")[index % 4]
        # Half the kills land as the rewrite begins, the others 0..2 ms into it.
        delay = 0.0 if index // 4 % 2 == 0 else rng.uniform(0, 0.002)
        workdir = os.path.join(self.workdir, "door%03d" % index)
        os.makedirs(workdir)
        day = time.localtime().tm_mday
        header = files.default_header("0195" if moment == "reset" else files.month_code())
        records = [files.with_slot(files.new_record("Crash Door %d" % i), day, 1,
                                   str(50 * i).rjust(4)) for i in range(1, 7)]
        old_player = files.format_player_file(header, records)
        old_bulletin = files.expected_bulletin(header, records, day)
        write_file(os.path.join(workdir, files.PLAYER_FILE), old_player)
        write_file(os.path.join(workdir, files.BULLETIN), old_bulletin)
        name = "Crash Newcomer" if moment in ("append", "reset") else "Crash Door 1"
        c = tavi.Caller(workdir, name, 1, turns_per_day=3)
        try:
            c.start()
            c.wait_for(tavi.TITLE_PROMPT, row=21)
            new_player, new_bulletin = old_player, old_bulletin
            if moment == "append":
                new_player = files.format_player_file(header, records + [files.new_record(name)])
                watch = TempFileWatch(c.process, workdir, files.PLAYER_FILE, delay)
                c.key(" ")
                seen = watch.wait()
            elif moment == "reset":
                c.key(" ")
                c.wait_for(tavi.SCOREBOARD_PROMPT, row=23)
                new_header = files.new_month_header(header, records, files.month_code())
                new_player = files.format_player_file(new_header, [])
                watch = TempFileWatch(c.process, workdir, files.PLAYER_FILE, delay)
                c.key("n")  # leaves last month's scoreboard: the reset is written now
                seen = watch.wait()
            else:
                c.key(" ")
                c.wait_command_prompt()
                for _ in range(2):
                    self.assertEqual(c.draw(rng.choice(tavi.CARD_LETTERS)), "command")
                score = c.hand_score()
                after = list(records)
                after[0] = files.with_slot(records[0], day, 2, str(50 + score).rjust(4))
                new_player = files.format_player_file(header, after)
                if moment == "record":
                    watch = TempFileWatch(c.process, workdir, files.PLAYER_FILE, delay)
                    c.key("F")
                    seen = watch.wait()
                else:
                    self.assertEqual(c.end_hand("F"), score)
                    c.wait_for(tavi.ANOTHER_HAND, row=13)
                    old_player = new_player  # recorded before the kill moment
                    new_bulletin = files.expected_bulletin(header, after, day)
                    watch = TempFileWatch(c.process, workdir, files.BULLETIN, delay)
                    c.key("N")
                    seen = watch.wait()
        finally:
            c.close()
        left = remove_temp_files(workdir, (files.PLAYER_FILE, files.BULLETIN))
        player = read_or_none(os.path.join(workdir, files.PLAYER_FILE))
        bulletin = read_or_none(os.path.join(workdir, files.BULLETIN))
        self.assertIn(player, (old_player, new_player), "%s: player file %r" % (moment, player))
        self.assertIn(bulletin, (old_bulletin, new_bulletin), "%s: bulletin %r" % (moment, bulletin))
        changed = player != old_player or bulletin != old_bulletin
        return moment, seen, left, changed

    def test_doors_killed_while_writing_leave_whole_files(self):
        rng = random.Random(SEED)
        seeds = [rng.random() for _ in range(DOOR_ROUNDS)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda i: self.door_round(i, random.Random(seeds[i])),
                                    range(DOOR_ROUNDS)))
        for moment in ("record", "append", "bulletin", "reset"):
            mine = [r for r in results if r[0] == moment]
            print("door crash loop, %s: kills %d, temporary file seen %d, left behind %d, "
                  "new version %d, lost: 0" % (moment, len(mine), sum(r[1] for r in mine),
                                              sum(1 for r in mine if r[2]), sum(r[3] for r in mine)))
        self.assertGreater(sum(1 for r in results if r[2]), DOOR_ROUNDS // 4,
                           "too few kills landed while a file was being rewritten")

    # --- qmaker, killed while it rewrites the question file ----------------------------

    def qmaker_round(self, index, rng):
        toggle = index % 2 == 1
        # Rounds 0, 1 (mod 8): killed as soon as the temporary file appears; 2, 3: 0..2 ms
        # after it; the others 0..4 ms after the key that starts the rewrite.
        watch = index % 8 < 4
        at_once = index % 8 < 2
        workdir = os.path.join(self.workdir, "qmaker%03d" % index)
        os.makedirs(workdir)
        path = os.path.join(workdir, QUESTION_FILE)
        stored = [scramble(line) for line in QUESTIONS]
        old = b"".join(line + b"\r\n" for line in stored)
        if toggle:
            new = b"".join(line + b"\r\n" for line in QUESTIONS)
        else:
            new = b"".join(line + b"\r\n" for line in stored[:12] + stored[18:])
        write_file(path, old)
        editor = PtyProgram([QMAKER], workdir)
        try:
            editor.wait_for("Add or Delete <A/D>?")
            trigger = "ZUMB\r"
            if not toggle:
                editor.send("D\r")
                editor.wait_for("What is a keyword")
                editor.send("zebra\r")
                editor.wait_for("Do you want to delete this question?")
                trigger = "Y\r"
            if watch:
                delay = 0.0 if at_once else rng.uniform(0, 0.002)
                temp_watch = TempFileWatch(editor.process, workdir, QUESTION_FILE, delay, timeout=5)
                editor.send(trigger)
                seen = temp_watch.wait()
            else:
                editor.send(trigger)
                time.sleep(rng.uniform(0, 0.004))
                editor.process.kill()
                editor.process.wait()
                seen = False
        finally:
            editor.close()
        left = remove_temp_files(workdir, (QUESTION_FILE,))
        data = read_or_none(path)
        self.assertIn(data, (old, new), "%s: question file %r" % ("toggle" if toggle else "delete",
                                                                   data))
        return toggle, seen, left, data == new

    def test_qmaker_killed_while_rewriting_leaves_a_whole_file(self):
        rng = random.Random(SEED + 1)
        seeds = [rng.random() for _ in range(QMAKER_ROUNDS)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda i: self.qmaker_round(i, random.Random(seeds[i])),
                                    range(QMAKER_ROUNDS)))
        for toggle, what in ((False, "delete"), (True, "toggle")):
            mine = [r for r in results if r[0] == toggle]
            print("qmaker crash loop, %s: kills %d, temporary file seen %d, left behind %d, "
                  "new version %d, lost: 0" % (what, len(mine), sum(r[1] for r in mine),
                                              sum(1 for r in mine if r[2]), sum(r[3] for r in mine)))
        self.assertGreater(sum(1 for r in results if r[2]), QMAKER_ROUNDS // 10,
                           "too few kills landed while the file was being rewritten")


if __name__ == "__main__":
    unittest.main(verbosity=2)

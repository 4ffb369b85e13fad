#!/usr/bin/python3
"""Crashes: processes killed with SIGKILL while they write the data files. After every
kill each file must be the old version or the new one (never empty, torn or missing),
and every hand recorded before the kill must still be there.

The kills are aimed by crash points, not by time: the build scripts/test.sh makes has
them (the TAVI_CRASH_POINTS option), and a process started with TAVI_CRASH_AT=STEP:N:FILE
kills itself the Nth time it reaches STEP of a write of FILE (door/files/crash_point.h), so
every kill lands inside a write whatever the speed of the machine or its disk. The steps
of a durable replace: temp-created, half-written, written, synced, renamed, dir-synced;
of an append: append-opened, append-written. A kill before the rename must leave the
old version and the writer's temporary file, one after it the new version and none.

Three loops, each over every step of every write path, in an order drawn from the seed
(TAVI_E2E_SEED replays a run):
- standings: build/standings_crash_driver (linked with the real standings, error-log and
  question-file code) runs a script of calls (new callers appended, hands recorded,
  monthly resets, bulletins, ERROR.LOG records, appended questions) and dies at the
  chosen step of the Nth write of one file; at least 256 rounds, 16 for each step of
  each file (TAVI_CRASH_ROUNDS raises it). A model of the files, written from their
  layouts, gives the version before and after every command of the script. The
  temporaries a killed driver leaves must be gone once the next driver starts a call.
- the door: build/tavi-on is driven by a scripted caller to the moment it records a
  hand, appends a new caller, writes the bulletin or resets the month, and dies at
  each step of that rewrite (TAVI_CRASH_DOOR_ROUNDS, 24: each moment at each step).
- qmaker: driven on a pseudo-terminal to a delete or a toggle of TAVIEVNT.DAT, dies at
  each step of the rewrite; a qmaker started after it removes the temporary file
  (TAVI_CRASH_QMAKER_ROUNDS, 200).
"""
import concurrent.futures
import copy
import fcntl
import os
import pty
import random
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

DRIVER = support.program("standings_crash_driver")
QMAKER = support.program("qmaker")
REPLACE_STEPS = ("temp-created", "half-written", "written", "synced", "renamed", "dir-synced")
BEFORE_RENAME = REPLACE_STEPS[:4]
APPEND_STEPS = ("append-opened", "append-written")
ERROR_LOG = "ERROR.LOG"
QUESTION_FILE = "TAVIEVNT.DAT"
# Every step of every write path of the driver: (step, file).
DRIVER_TARGETS = ([(step, name) for name in (files.PLAYER_FILE, files.BULLETIN)
                   for step in REPLACE_STEPS]
                  + [(step, name) for name in (ERROR_LOG, QUESTION_FILE) for step in APPEND_STEPS])
ROUNDS = max(16 * len(DRIVER_TARGETS), int(os.environ.get("TAVI_CRASH_ROUNDS", "0")))
DOOR_ROUNDS = int(os.environ.get("TAVI_CRASH_DOOR_ROUNDS", "24"))
QMAKER_ROUNDS = int(os.environ.get("TAVI_CRASH_QMAKER_ROUNDS", "200"))
SEED_VARIABLE = "TAVI_E2E_SEED"
SCRIPT_LENGTH = 14  # commands after the clock, per round
TURNS = 9
DRIVER_DAY = 10  # the driver's clock shows the 10th
CRASH_POINTS_BUILT = support.build_setting("TAVI_CRASH_POINTS") in ("ON", "TRUE", "1", "YES")
ERROR_NUMBERS = (53, 61, 70, 75)
ERROR_SEPARATOR = b"=" * 60 + b" \r\n"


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


def crash_env(step, nth, name, report):
    """The environment of a process that must kill itself at `step` of its `nth` write
    of the file `name`, and note where in `report`."""
    return dict(os.environ, TAVI_CRASH_AT="%s:%d:%s" % (step, nth, name),
                TAVI_CRASH_REPORT=report)


def crash_report(path):
    """The crash point a process died at ("STEP FILE"), or None when it reached none."""
    data = read_or_none(path)
    os.path.exists(path) and os.remove(path)
    return data.decode().strip() if data else None


def own_temp_files(workdir, name, pid):
    return [entry for entry in os.listdir(workdir)
            if entry.startswith("%s.tmp.%d." % (name, pid))]


def round_robin(rng, targets, count):
    """`count` targets, each of `targets` equally often (within one), in random order."""
    order = [targets[i % len(targets)] for i in range(count)]
    rng.shuffle(order)
    return order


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
        self.errors = []        # the numbers of the ERROR.LOG records
        self.questions = b""    # TAVIEVNT.DAT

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
        elif kind == "errorlog":
            state.errors = self.errors + [command[1]]
        elif kind == "question":
            state.questions = self.questions + b"".join(
                support.scramble(line.encode("ascii")) + b"\r\n" for line in command[1])
        return state

    def contents(self, name):
        """The model's bytes of one file (None: no such file)."""
        if name == files.PLAYER_FILE:
            return self.player_bytes()
        if name == files.BULLETIN:
            return self.bulletin
        if name == QUESTION_FILE:
            return self.questions or None
        return self.errors


def check_error_log(data, numbers):
    """Why ERROR.LOG is not exactly the records of `numbers`, or None."""
    data = data or b""
    if not data.endswith(ERROR_SEPARATOR) and data:
        return "the last record is torn"
    records = data.split(ERROR_SEPARATOR)[:-1] if data else []
    if len(records) != len(numbers):
        return "%d records, expected %d" % (len(records), len(numbers))
    for record, number in zip(records, numbers):
        lines = record.split(b"\r\n")
        if len(lines) != 8 or not lines[2].startswith(b" %d  - " % number):
            return "a record of error %d is wrong: %r" % (number, record)
    return None


def command_text(command):
    kind = command[0]
    if kind == "append":
        return "append " + command[1]
    if kind == "record":
        return "record %d %d %s" % (command[1], command[2], command[3])
    if kind == "reset":
        return "reset %d %d" % (command[1], command[2])
    if kind == "errorlog":
        return "errorlog %d" % command[1]
    if kind == "question":
        return "question " + "|".join(command[1])
    return kind


def forced_command(state, name, serial):
    """A command that certainly writes the file `name`."""
    if name == files.PLAYER_FILE:
        if len(state.records) < 40:
            return ("append", "Crash Caller %d" % serial)
        return ("reset", (state.month % 12) + 1, state.year + (1 if state.month == 12 else 0))
    if name == files.BULLETIN:
        return ("bulletin",)
    if name == ERROR_LOG:
        return ("errorlog", 70)
    return ("question", ("Forced %d?" % serial, "", "", "Answer: ", "F", " 5"))


def writes_of(name, script, states):
    """How many commands of the script certainly write the file `name`: a bulletin
    command writes the bulletin, an errorlog or question command appends; a command
    that changes the player file rewrites it."""
    kinds = {files.BULLETIN: "bulletin", ERROR_LOG: "errorlog", QUESTION_FILE: "question"}
    if name in kinds:
        return sum(1 for command in script if command[0] == kinds[name])
    return sum(1 for k in range(1, len(states))
               if states[k].player_bytes() != states[k - 1].player_bytes())


def next_command(rng, state, serial):
    """A random command that the state allows: hands only on days with turns left,
    at most 40 callers a month, scores that keep a day total within four digits."""
    choice = rng.random()
    if choice >= 0.88:
        return ("errorlog", rng.choice(ERROR_NUMBERS))
    if choice >= 0.76:
        return ("question", ("Question %d?" % serial, "", "", "Answer: ", "A%d" % serial,
                             " %d" % rng.randint(3, 9)))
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

    def __init__(self, argv, cwd, env=None):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ if env is None else env, TERM="xterm", LC_ALL="C.UTF-8")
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

    def wait_for(self, text, timeout=support.STEP_TIMEOUT):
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


@unittest.skipUnless(CRASH_POINTS_BUILT, "the build has no crash points: configure it with "
                     "-DTAVI_CRASH_POINTS=ON (scripts/test.sh does)")
class CrashLoopTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-crash-"

    # --- the standings, the error log and the question file, killed in the driver ------

    def script_for(self, rng, state, target_name, serial):
        """A script from `state` with at least one write of `target_name`; returns the
        script, the model's state after each command, and the next serial number."""
        script = [("clock", state.month, state.year)]
        states = [state]  # after the clock command: as before
        for _ in range(SCRIPT_LENGTH):
            serial += 1
            script.append(next_command(rng, states[-1], serial))
            states.append(states[-1].after(script[-1]))
        if writes_of(target_name, script, states) == 0:
            serial += 1
            at = rng.randint(1, len(script))
            script.insert(at, forced_command(states[at - 1], target_name, serial))
            states = [state]
            for command in script[1:]:
                states.append(states[-1].after(command))
        return script, states, serial

    @support.seeded(SEED_VARIABLE)
    def test_standings_operations_killed_at_every_write_step_leave_whole_files(self, seed):
        rng = random.Random(seed)
        state = Files(3, 2026)
        # The first round starts from a file made by the driver itself.
        write_file(os.path.join(self.workdir, files.PLAYER_FILE), state.player_bytes())
        report = os.path.join(self.workdir, "..", os.path.basename(self.workdir) + ".crash")
        self.addCleanup(lambda: os.path.exists(report) and os.remove(report))
        names = (files.PLAYER_FILE, files.BULLETIN, ERROR_LOG, QUESTION_FILE)
        kills = {target: 0 for target in DRIVER_TARGETS}
        figures = {"kills": 0, "temporary file left": 0, "stale temporaries removed": 0,
                   "new version found": 0, "commands done": 0, "hands recorded": 0}
        serial = 0
        stale = []  # temporary files of killed drivers not yet cleaned up
        for round_number, (step, name) in enumerate(round_robin(rng, DRIVER_TARGETS, ROUNDS)):
            where = "round %d, %s of %s" % (round_number, step, name)
            script, states, serial = self.script_for(rng, state, name, serial)
            nth = rng.randint(1, writes_of(name, script, states))
            text = "".join(("clock %d %d" % c[1:] if c[0] == "clock" else command_text(c)) + "\n"
                           for c in script)
            driver = subprocess.Popen([DRIVER], cwd=self.workdir, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=crash_env(step, nth, name, report))
            out, err = driver.communicate(text.encode("cp437"), timeout=300)
            begun, done = -1, -1
            for line in out.decode().splitlines():
                mark, number = line.split()[:2]
                self.assertIn(mark, "BD", "%s: driver failed: %s %s" % (where, line, err.decode()))
                if mark == "B":
                    begun = int(number)
                else:
                    done = int(number)
            self.assertEqual(driver.returncode, -9, "%s: the driver was not killed (write %d "
                             "of the file never came): %s" % (where, nth, err.decode()))
            self.assertEqual(crash_report(report), "%s %s" % (step, name), where)
            self.assertEqual(begun, done + 1, where)
            figures["kills"] += 1
            kills[(step, name)] += 1
            # Before the rename the old version stands, after it the new one.
            new = step not in BEFORE_RENAME and step != "append-opened"
            expected = states[begun] if new else states[done]
            if expected is not states[done]:
                figures["new version found"] += 1
            for other in names:
                data = read_or_none(os.path.join(self.workdir, other))
                if other == files.PLAYER_FILE:
                    self.assertIsNotNone(data, "%s: the player file is missing" % where)
                    files.check_player_file(data)
                elif other == files.BULLETIN and data is not None:
                    files.check_bulletin(data)
                if other == ERROR_LOG:
                    problem = check_error_log(data, expected.errors)
                    self.assertIsNone(problem, "%s: ERROR.LOG: %s" % (where, problem))
                else:
                    if other == QUESTION_FILE and data == b"":
                        # An append killed between creating the file and writing to it
                        # leaves it empty: no question, as when it was missing.
                        data = None
                    self.assertEqual(data, expected.contents(other),
                                     "%s: killed in %r; %s is not the %s version"
                                     % (where, script[begun], other, "new" if new else "old"))
            # The driver's own temporary file is there exactly when it died before the
            # rename; those of earlier drivers are gone once a call has started.
            own = own_temp_files(self.workdir, name, driver.pid)
            self.assertEqual(len(own), 1 if step in BEFORE_RENAME else 0,
                             "%s: temporary files %r" % (where, own))
            figures["temporary file left"] += len(own)
            if any(c[0] in ("append", "record", "reset") for c in script[1:done + 1]):
                left = [entry for entry in stale if os.path.exists(os.path.join(self.workdir,
                                                                                entry))]
                self.assertEqual(left, [], "%s: temporaries of killed drivers were not "
                                 "removed by the next call" % where)
                figures["stale temporaries removed"] += len(stale)
                stale = []
            stale += own
            state = expected
            figures["commands done"] += done if not new else begun
            figures["hands recorded"] += sum(
                1 for c in script[1:(begun if new else done) + 1] if c[0] == "record")
        print("standings crash loop: rounds %d, %s, lost: 0 (%s)"
              % (ROUNDS, ", ".join("%s %d" % item for item in figures.items()),
                 support.replay_note(seed, SEED_VARIABLE)))
        for (step, name), count in sorted(kills.items()):
            print("  %-14s %-13s kills %d" % (step, name, count))
        self.assertGreaterEqual(min(kills.values()), ROUNDS // len(DRIVER_TARGETS))

    # --- the door, killed while it writes --------------------------------------------

    def door_round(self, index, moment, step, seed):
        """One door killed at `step` of the rewrite at `moment`; returns (moment, step,
        temporary file left, new version found)."""
        rng = random.Random(seed * 1000 + index)  # the cards this round draws
        workdir = os.path.join(self.workdir, "door%03d" % index)
        os.makedirs(workdir)
        where = "door round %d, %s at %s" % (index, moment, step)
        day = time.localtime().tm_mday
        header = files.default_header("0195" if moment == "reset" else files.month_code())
        records = [files.with_slot(files.new_record("Crash Door %d" % i), day, 1,
                                   str(50 * i).rjust(4)) for i in range(1, 7)]
        old_player = files.format_player_file(header, records)
        old_bulletin = files.expected_bulletin(header, records, day)
        write_file(os.path.join(workdir, files.PLAYER_FILE), old_player)
        write_file(os.path.join(workdir, files.BULLETIN), old_bulletin)
        name = "Crash Newcomer" if moment in ("append", "reset") else "Crash Door 1"
        target = files.BULLETIN if moment == "bulletin" else files.PLAYER_FILE
        report = os.path.join(workdir, ".crash")
        c = tavi.Caller(workdir, name, 1, turns_per_day=3, env=crash_env(step, 1, target, report))
        try:
            c.start()
            c.wait_for(tavi.TITLE_PROMPT, row=21)
            new_player, new_bulletin = old_player, old_bulletin
            if moment == "append":
                new_player = files.format_player_file(header, records + [files.new_record(name)])
                c.key(" ")
            elif moment == "reset":
                c.key(" ")
                c.wait_for(tavi.SCOREBOARD_PROMPT, row=23)
                new_header = files.new_month_header(header, records, files.month_code())
                new_player = files.format_player_file(new_header, [])
                c.key("n")  # leaves last month's scoreboard: the reset is written now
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
                    c.key("F")
                else:
                    self.assertEqual(c.end_hand("F"), score)
                    c.wait_for(tavi.ANOTHER_HAND, row=13)
                    old_player = new_player  # recorded before the kill moment
                    new_bulletin = files.expected_bulletin(header, after, day)
                    c.key("N")
            status = c.wait_exit()
            self.assertEqual(status, -9, "%s: the door was not killed: %s" % (where, c.stderr_text()))
            self.assertEqual(crash_report(report), "%s %s" % (step, target), where)
            left = own_temp_files(workdir, target, c.process.pid)
        finally:
            c.close()
        self.assertEqual(len(left), 1 if step in BEFORE_RENAME else 0, "%s: %r" % (where, left))
        player = read_or_none(os.path.join(workdir, files.PLAYER_FILE))
        bulletin = read_or_none(os.path.join(workdir, files.BULLETIN))
        new = step not in BEFORE_RENAME
        self.assertEqual(player, new_player if new else old_player, "%s: player file" % where)
        self.assertEqual(bulletin, new_bulletin if new else old_bulletin, "%s: bulletin" % where)
        return moment, step, len(left), player != old_player or bulletin != old_bulletin

    @support.on_one_date
    @support.seeded(SEED_VARIABLE)
    def test_doors_killed_at_every_write_step_leave_whole_files(self, seed):
        rng = random.Random(seed)
        pairs = [(moment, step) for moment in ("record", "append", "bulletin", "reset")
                 for step in REPLACE_STEPS]
        order = round_robin(rng, pairs, DOOR_ROUNDS)
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda i: self.door_round(i, *order[i], seed),
                                    range(DOOR_ROUNDS)))
        for moment in ("record", "append", "bulletin", "reset"):
            mine = [r for r in results if r[0] == moment]
            print("door crash loop, %s: kills %d (%s), temporary file left %d, new version %d, "
                  "lost: 0" % (moment, len(mine),
                               ", ".join("%s %d" % (step, sum(1 for r in mine if r[1] == step))
                                         for step in REPLACE_STEPS),
                               sum(r[2] for r in mine), sum(r[3] for r in mine)))
        print("door crash loop: %s" % support.replay_note(seed, SEED_VARIABLE))
        self.assertEqual(len(results), DOOR_ROUNDS)

    # --- qmaker, killed while it rewrites the question file ----------------------------

    def qmaker_round(self, index, toggle, step):
        workdir = os.path.join(self.workdir, "qmaker%03d" % index)
        os.makedirs(workdir)
        where = "qmaker round %d, %s at %s" % (index, "toggle" if toggle else "delete", step)
        path = os.path.join(workdir, QUESTION_FILE)
        report = os.path.join(workdir, ".crash")
        stored = [support.scramble(line) for line in QUESTIONS]
        old = b"".join(line + b"\r\n" for line in stored)
        if toggle:
            new = b"".join(line + b"\r\n" for line in QUESTIONS)
        else:
            new = b"".join(line + b"\r\n" for line in stored[:12] + stored[18:])
        write_file(path, old)
        editor = PtyProgram([QMAKER], workdir, crash_env(step, 1, QUESTION_FILE, report))
        try:
            editor.wait_for("Add or Delete <A/D>?")
            trigger = "ZUMB\r"
            if not toggle:
                editor.send("D\r")
                editor.wait_for("What is a keyword")
                editor.send("zebra\r")
                editor.wait_for("Do you want to delete this question?")
                trigger = "Y\r"
            editor.send(trigger)
            status = editor.process.wait(timeout=support.STEP_TIMEOUT)
            pid = editor.process.pid
        finally:
            editor.close()
        self.assertEqual(status, -9, "%s: qmaker was not killed" % where)
        self.assertEqual(crash_report(report), "%s %s" % (step, QUESTION_FILE), where)
        left = own_temp_files(workdir, QUESTION_FILE, pid)
        self.assertEqual(len(left), 1 if step in BEFORE_RENAME else 0, "%s: %r" % (where, left))
        data = read_or_none(path)
        self.assertEqual(data, new if step not in BEFORE_RENAME else old,
                         "%s: question file %r" % (where, data))
        if left:
            # The next qmaker removes what the killed one left.
            again = PtyProgram([QMAKER], workdir)
            try:
                again.wait_for("Add or Delete <A/D>?")
            finally:
                again.close()
            self.assertFalse(os.path.exists(os.path.join(workdir, left[0])),
                             "%s: the next qmaker left %s" % (where, left[0]))
        return toggle, step, len(left), data == new

    @support.seeded(SEED_VARIABLE)
    def test_qmaker_killed_at_every_write_step_leaves_a_whole_file(self, seed):
        rng = random.Random(seed + 1)
        pairs = [(toggle, step) for toggle in (False, True) for step in REPLACE_STEPS]
        order = round_robin(rng, pairs, QMAKER_ROUNDS)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda i: self.qmaker_round(i, *order[i]),
                                    range(QMAKER_ROUNDS)))
        for toggle, what in ((False, "delete"), (True, "toggle")):
            mine = [r for r in results if r[0] == toggle]
            print("qmaker crash loop, %s: kills %d (%s), temporary file left and removed by "
                  "the next qmaker %d, new version %d, lost: 0"
                  % (what, len(mine),
                     ", ".join("%s %d" % (step, sum(1 for r in mine if r[1] == step))
                               for step in REPLACE_STEPS),
                     sum(r[2] for r in mine), sum(r[3] for r in mine)))
        print("qmaker crash loop: %s" % support.replay_note(seed, SEED_VARIABLE))
        self.assertEqual(len(results), QMAKER_ROUNDS)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

#!/usr/bin/python3
"""Many nodes at once: N door processes (24 unless TAVI_E2E_NODES says more) play
complete games in one working directory, each driven by a scripted caller over an
inherited socket (a socket pair, or for every fourth node a TCP connection on the
loopback). Afterwards every hand a caller saw recorded is in TAVIPLAY.DAT,
with nothing duplicated or lost, in the exact layout, and TAVI-ON.ANS is one whole
bulletin; of two nodes of one caller started at once, one is turned away. While they play, a watcher reads both files again and again: every version
it sees must be whole.

Also: the 51st caller of a month, and three new callers racing for the last place.
"""
import os
import random
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

NODES = max(24, int(os.environ.get("TAVI_E2E_NODES", "24")))
TURNS = 3
DEADLINE = 120.0  # seconds for any one screen or exit: only a hang trips it
ALREADY_PLAYING = "You are already playing on another node."


def today():
    return time.localtime().tm_mday


class Watcher(threading.Thread):
    """Reads the two shared files while the nodes play: each read must be a whole file
    of the right layout, records are never lost, and no caller's turns go back."""

    def __init__(self, workdir):
        super().__init__(daemon=True)
        self.workdir = workdir
        self.stop = threading.Event()
        self.reads = 0
        self.problems = []
        self.hands_seen = {}

    def read(self, name):
        try:
            with open(os.path.join(self.workdir, name), "rb") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def run(self):
        seen_records = 0
        while not self.stop.is_set() and len(self.problems) < 5:
            data = self.read(files.PLAYER_FILE)
            if data is not None:
                try:
                    _, records = files.check_player_file(data)
                    if len(records) < seen_records:
                        self.problems.append("records went from %d to %d" % (seen_records,
                                                                             len(records)))
                    seen_records = max(seen_records, len(records))
                    for record in records:
                        hands = sum(int(files.slot(record, d)[0]) for d in range(1, 32))
                        if hands < self.hands_seen.get(record[:20], 0):
                            self.problems.append("hands of %r went back" % record[:20])
                        self.hands_seen[record[:20]] = hands
                except AssertionError as error:
                    self.problems.append(str(error))
                self.reads += 1
            data = self.read(files.BULLETIN)
            if data is not None:
                try:
                    files.check_bulletin(data)
                except AssertionError as error:
                    self.problems.append(str(error))
                self.reads += 1
            time.sleep(0.002)


class Plan:
    """What one caller does: how many hands, how many draws in each, how each ends
    ("F" finish, "Q" quit), whether it looks at the scoreboard mid-hand, and how it
    leaves ("no": N at ANOTHER HAND?; "quit": the last hand ends with Q; "turns": uses
    every turn and declines the make-up days)."""

    def __init__(self, rng, index):
        self.leave = ("no", "quit", "turns")[index % 3]
        self.hands = TURNS if self.leave == "turns" else rng.randint(1, 2)
        self.draws = [rng.randint(0 if index % 5 == 0 else 1, 5) for _ in range(self.hands)]
        self.look = index % 4 == 1


def play(caller, plan, rng, barriers, day):
    """Drives one caller through its plan. The title key and the end of the first hand
    are pressed by every node at the same moment (barriers)."""
    caller.wait_for(tavi.TITLE_PROMPT, row=21, timeout=DEADLINE)
    barriers["title"].wait(timeout=DEADLINE)
    caller.key(" ")
    for hand in range(plan.hands):
        caller.wait_command_prompt(DEADLINE)
        if plan.look and hand == 0:
            caller.look_at_scoreboard(DEADLINE)
        last = hand == plan.hands - 1
        end_key = "Q" if last and plan.leave == "quit" else "F"
        draws = plan.draws[hand]
        if hand == 0:
            what = None
            for _ in range(draws):
                what = caller.draw(rng.choice(tavi.CARD_LETTERS + "\r"), DEADLINE)
                if what != "command":
                    break
            barriers["first hand"].wait(timeout=DEADLINE)
            if what == "finished":
                what = caller.after_perfect_rack(day, DEADLINE)
            elif what == "final":
                what = caller.after_final_score(caller.hand_score(), day, DEADLINE)
            else:
                what = caller.after_final_score(caller.end_hand(end_key, DEADLINE), day, DEADLINE)
        else:
            what = caller.play_hand(rng, draws, end_key, day, DEADLINE)
        if what == "left":
            caller.leave_scoreboard(DEADLINE)
            return
        if what == "no_more_turns":
            caller.decline_make_up(DEADLINE)
            return
        if last or caller.recorded_hands(day) >= TURNS:
            caller.key("N")
            caller.leave_scoreboard(DEADLINE)
            return
        caller.key("Y")
    raise AssertionError("plan ran out without leaving")


def run_all(callers, target):
    """Runs target(caller) for every caller at once; returns the errors."""
    errors = []

    def guarded(c):
        try:
            target(c)
        except BaseException as error:  # noqa: B902 - reported below
            errors.append("node %d (%s): %s" % (c.node, c.name, error))

    threads = [threading.Thread(target=guarded, args=(c,)) for c in callers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(DEADLINE * 4)
    return errors


class ManyNodesTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-nodes-"

    def read(self, name):
        with open(os.path.join(self.workdir, name), "rb") as file:
            return file.read()

    def new_caller(self, name, line="socketpair"):
        c = tavi.Caller(self.workdir, name, len(self.callers) + 1, line=line, turns_per_day=TURNS)
        self.callers.append(c)
        return c

    def assert_ended_well(self, callers):
        for c in callers:
            self.assertEqual(c.wait_exit(DEADLINE), 0, c.stderr_text())
        self.assertFalse(os.path.exists(os.path.join(self.workdir, "ERROR.LOG")),
                         "ERROR.LOG was written")

    @support.on_one_date
    @support.seeded("TAVI_E2E_SEED")
    def test_nodes_play_at_once_and_nothing_is_lost(self, seed):
        day = today()
        rng = random.Random(seed)
        # Two nodes of one caller (names differing in case) join at once: one is let in
        # and plays, the other is told the caller is already playing and leaves through
        # the farewell without touching the files. One record.
        names = ["Twin Caller", "TWIN caller"] + ["Node Caller %02d" % i for i in range(3, NODES + 1)]
        # Every fourth node's socket is a TCP connection on 127.0.0.1, the others a pair.
        callers = [self.new_caller(name, "tcp" if i % 4 == 3 else "socketpair")
                   for i, name in enumerate(names)]
        plans = [Plan(rng, i) for i in range(NODES)]
        seeds = [rng.random() for _ in range(NODES)]
        turned_away = []
        barriers = {"title": threading.Barrier(NODES - 1),
                    "first hand": threading.Barrier(NODES - 1)}

        watcher = Watcher(self.workdir)
        watcher.start()
        for c in callers:
            c.start()

        def drive(c):
            index = callers.index(c)
            if index <= 1:
                which = c.wait_any([("in", tavi.TITLE_PROMPT, 21),
                                    ("away", ALREADY_PLAYING, 11)], timeout=DEADLINE)
                if which == "away":
                    turned_away.append(c)
                    c.wait_for(tavi.FAREWELL_LINE, row=12, timeout=DEADLINE)
                    c.wait_exit(DEADLINE)
                    return
            play(c, plans[index], random.Random(seeds[index]), barriers, day)

        started = time.monotonic()
        errors = run_all(callers, drive)
        watcher.stop.set()
        watcher.join()
        self.assertEqual(errors, [])
        self.assert_ended_well(callers)
        self.assertEqual(len(turned_away), 1, "both twins were let in")

        header, records = files.check_player_file(self.read(files.PLAYER_FILE))
        self.assertEqual(header, files.default_header(files.month_code()))
        by_name = {record[:20]: record for record in records}
        expected_names = {files.record_name(n) for n in names}
        self.assertEqual(set(by_name), expected_names)
        self.assertEqual(len(records), NODES - 1)

        # The twins share one record, written by the one let in.
        twins = callers[0].recorded + callers[1].recorded
        hands_recorded = sum(len(c.recorded) for c in callers)
        lost = 0
        for c in callers[1:]:
            record = by_name[files.record_name(c.name)]
            recorded = twins if c is callers[1] else c.recorded
            for d in range(1, 32):
                got = files.slot(record, d)
                if d == day:
                    hands = sum(1 for dd, s in recorded if dd == d and s != 0)
                    total = sum(s for dd, s in recorded if dd == d)
                    want = str(hands) + str(total).rjust(4)
                else:
                    want = "00000"
                if got != want:
                    lost += 1
                    print("node %d day %d: file %r, caller recorded %r" % (c.node, d, got, want))
        self.assertEqual(watcher.problems, [])

        bulletin_rows = files.check_bulletin(self.read(files.BULLETIN))
        # One more caller hangs up at the title: the bulletin is written again from the
        # final player file, which stays as it was.
        before = self.read(files.PLAYER_FILE)
        last = self.new_caller("Late Looker")
        last.start()
        last.wait_for(tavi.TITLE_PROMPT, row=21, timeout=DEADLINE)
        last.hang_up()
        self.assertEqual(last.wait_exit(DEADLINE), 0)
        self.assertEqual(self.read(files.PLAYER_FILE), before)
        self.assertEqual(self.read(files.BULLETIN), files.expected_bulletin(header, records, day))

        print("many nodes: processes %d, hands recorded %d, records %d, file reads while "
              "playing %d, bulletin rows %d, lost: %d, in %.1f s, %s"
              % (NODES, hands_recorded, len(records), watcher.reads, len(bulletin_rows), lost,
                 time.monotonic() - started, support.replay_note(seed, "TAVI_E2E_SEED")))
        self.assertEqual(lost, 0)

    def prefilled(self, count, scored=5):
        """A player file of this month with `count` records, the first `scored` of them
        with points today."""
        day = today()
        records = []
        for i in range(count):
            record = files.new_record("Filler %02d" % (i + 1))
            if i < scored:
                record = files.with_slot(record, day, 1, str(100 + 10 * i).rjust(4))
            records.append(record)
        data = files.format_player_file(files.default_header(files.month_code()), records)
        with open(os.path.join(self.workdir, files.PLAYER_FILE), "wb") as file:
            file.write(data)
        return data

    @support.on_one_date
    def test_the_51st_caller_of_a_month_is_turned_away(self):
        before = self.prefilled(50)
        newcomer = self.new_caller("Fifty First")
        regular = self.new_caller("filler 07")
        played = {}

        def turned_away(c):
            c.pass_title(DEADLINE)
            c.wait_for(tavi.LIST_FULL, timeout=DEADLINE)
            self.assertEqual(c.wait_exit(DEADLINE), 0)

        def plays(c):
            # A caller already in the full file still plays.
            c.pass_title(DEADLINE)
            played["what"] = c.play_hand(random.Random(7), 2, "Q", today(), DEADLINE)
            c.leave_scoreboard(DEADLINE)

        # The two calls are independent, so they run at once; the file they leave shows
        # what each did: the regular's hand, and nothing of the newcomer.
        for c in (newcomer, regular):
            c.start()
        self.assertEqual(run_all([newcomer, regular],
                                 lambda c: turned_away(c) if c is newcomer else plays(c)), [])
        self.assertEqual(played["what"], "left")
        self.assert_ended_well([regular])
        header, records = files.check_player_file(before)
        score = regular.recorded[0][1]
        records[6] = files.with_slot(records[6], today(), 1 if score else 0, str(score).rjust(4))
        self.assertEqual(self.read(files.PLAYER_FILE), files.format_player_file(header, records))

    @support.on_one_date
    def test_three_newcomers_race_for_the_last_place(self):
        self.prefilled(49)
        racers = [self.new_caller("Racer %d" % i) for i in range(1, 4)]
        for c in racers:
            c.start()
        barrier = threading.Barrier(len(racers))
        outcome = {}

        def race(c):
            c.wait_for(tavi.TITLE_PROMPT, row=21, timeout=DEADLINE)
            barrier.wait(timeout=DEADLINE)
            c.key(" ")
            outcome[c.name] = c.wait_any([("full", tavi.LIST_FULL, None),
                                          ("in", tavi.COMMAND_PROMPTS[0], 13)], timeout=DEADLINE)
            if outcome[c.name] == "in":
                c.after_final_score(c.end_hand("Q", DEADLINE), today(), DEADLINE)
                c.leave_scoreboard(DEADLINE)

        self.assertEqual(run_all(racers, race), [])
        self.assert_ended_well(racers)
        self.assertEqual(sorted(outcome.values()), ["full", "full", "in"])
        _, records = files.check_player_file(self.read(files.PLAYER_FILE))
        self.assertEqual(len(records), 50)
        winner = [name for name, result in outcome.items() if result == "in"][0]
        self.assertEqual(records[49], files.with_slot(files.new_record(winner), today(), 0, "   0"))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

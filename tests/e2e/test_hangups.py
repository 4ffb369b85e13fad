#!/usr/bin/python3
"""Hang-ups: a scripted caller drives the door to one kind of wait and the line goes
away there, in three ways: the caller's socket is closed, the door gets SIGHUP, or the
far side of a serial line (a pseudo-terminal named with /COM1=) is closed. Each time
the door must record the hand in progress (and write nothing to the player file when
none is), write the bulletin, and end by itself with status 0 through the farewell,
within a generous deadline (it only catches a hang).

The waits of the bonus round need a perfect rack: build/fixed_deal_door is the door
with every deal the same deck (rack 1..9, 50), and its --append-question writes the
question file with the real question-file code. Every other wait uses build/tavi-on.
"""
import concurrent.futures
import os
import random
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

FIXED_DEAL_DOOR = os.path.abspath(os.path.join(tavi.BUILD_DIR, "fixed_deal_door"))
DEADLINE = 60.0
TURNS = 3
NAME = "Hangup Caller"
PERFECT_SCORE = 755  # the fixed deal after one discarded draw


def others(day):
    """Thirteen other players, so that the scoreboard has two pages."""
    records = []
    for i in range(1, 14):
        record = files.new_record("Other Player %02d" % i)
        if i % 2:
            record = files.with_slot(record, day, 1, str(40 * i).rjust(4))
        if i % 3 == 0:
            record = files.with_slot(record, 1 + day % 28, 2, str(100 + i).rjust(4))
        records.append(record)
    return records


# --- driving the caller to each wait. Each returns the scores of the hands that must be
# --- in the file at the end: those recorded before the hang-up and the one it records.


def at_title(c):
    c.wait_for(tavi.TITLE_PROMPT, row=21)
    return []


def at_command_prompt(c):
    c.pass_title()
    c.wait_command_prompt()
    return [0]  # a hand is dealt: the hang-up records it with "   0"


def one_draw(c):
    c.pass_title()
    c.wait_command_prompt()
    assert c.draw(c.rng.choice(tavi.CARD_LETTERS)) == "command"
    return c.hand_score()


def at_switch_prompt(c):
    score = one_draw(c)
    c.enter()
    c.wait_for(tavi.SWITCH_PROMPT, row=13)
    return [score]


def at_another_hand(c):
    score = one_draw(c)
    assert c.end_hand("F") == score
    c.wait_for(tavi.ANOTHER_HAND, row=13)
    return [score]


def scoreboard_during_hand(c):
    score = one_draw(c)
    mark = c.mark()
    c.key("S")
    c.wait_for(tavi.SCOREBOARD_PROMPT, row=23, since_clear=mark)
    return score


def at_scoreboard(c):
    return [scoreboard_during_hand(c)]


def at_scoreboard_page_2(c):
    score = scoreboard_during_hand(c)
    mark = c.mark()
    c.key(" ")
    c.wait_for(tavi.SCOREBOARD_PROMPT, row=23, since_clear=mark)
    return [score]


def at_scoreboard_of_leaving_caller(c):
    score = one_draw(c)
    assert c.end_hand("Q") == score
    c.wait_for(tavi.SCOREBOARD_PROMPT, row=23)
    return [score]


def at_x_day_entry(c):
    score = scoreboard_during_hand(c)
    c.key("X")
    c.wait_for(tavi.WHICH_DAY_OF_MONTH, row=23)
    return [score]


def at_instructions(c, page=1):
    score = one_draw(c)
    c.key("I")
    c.wait_for(tavi.INSTRUCTIONS_PAGE_1, row=2)
    if page == 2:
        c.key(" ")
        c.wait_for(tavi.INSTRUCTIONS_PAGE_2, row=2)
    return [score]


def at_make_up_question(c):
    c.pass_title()
    c.wait_for(tavi.OUT_OF_TURNS, row=11)
    return []


def at_make_up_choice(c):
    at_make_up_question(c)
    c.key("Y")
    c.wait_for(tavi.MAKE_UP_QUESTION, row=20)
    return []


def at_make_up_day(c):
    at_make_up_choice(c)
    c.key("Y")
    c.wait_for(tavi.WHICH_DAY, row=20)
    return []


def perfect_rack(c):
    c.pass_title()
    c.wait_command_prompt()
    assert c.draw("\r") == "finished"


def at_wager_offer(c):
    perfect_rack(c)
    c.wait_for(tavi.WAGER_OFFER, row=16)
    return [PERFECT_SCORE]


def at_wager_amount(c):
    at_wager_offer(c)
    c.key("Y")
    c.wait_for(tavi.WAGER_AMOUNT, row=16)
    return [PERFECT_SCORE]


def at_bonus_answer(c):
    at_wager_amount(c)
    c.answer("50")
    c.wait_for(tavi.BONUS_EVENT, row=11)
    c.wait_for("Answer: ", row=15)
    return [PERFECT_SCORE]  # the wager is neither won nor lost


# name, the wait, the caller's day before the call, needs the fixed deal, a hand is in
# progress at the wait (the hang-up must record it). A hand of 0
# points uses no turn and adds nothing, so the command prompt starts on a fresh day:
# its slot then changes from "00000" to "0   0".
WAITS = [
    ("title", at_title, "played", False, False),
    ("command prompt", at_command_prompt, "fresh", False, True),
    ("SWITCH WITH?", at_switch_prompt, "played", False, True),
    ("ANOTHER HAND?", at_another_hand, "played", False, False),
    ("scoreboard during a hand", at_scoreboard, "played", False, True),
    ("scoreboard page 2", at_scoreboard_page_2, "played", False, True),
    ("scoreboard of a leaving caller", at_scoreboard_of_leaving_caller, "played", False, False),
    ("X day entry", at_x_day_entry, "played", False, True),
    ("instructions page 1", at_instructions, "played", False, True),
    ("instructions page 2", lambda c: at_instructions(c, page=2), "played", False, True),
    ("make-up question", at_make_up_question, "used up", False, False),
    ("make-up Y/N", at_make_up_choice, "used up", False, False),
    ("make-up day entry", at_make_up_day, "used up", False, False),
    ("wager offer", at_wager_offer, "played", True, True),
    ("wager amount", at_wager_amount, "played", True, True),
    ("bonus answer", at_bonus_answer, "played", True, True),
]
DAYS_BEFORE = {"fresh": (0, None), "played": (1, 120), "used up": (3, 450)}
MODES = ("socket closed", "SIGHUP", "serial line closed")


class HangupTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-hangups-"

    def one_hangup(self, index, wait, mode, seed):
        name, drive, day_before, fixed_deal, in_progress = wait
        workdir = os.path.join(self.workdir, "case%02d" % index)
        os.makedirs(workdir)
        day = time.localtime().tm_mday
        header = files.default_header(files.month_code())
        base = files.new_record(NAME)
        base_hands, base_total = DAYS_BEFORE[day_before]
        if base_total is not None:
            base = files.with_slot(base, day, base_hands, str(base_total).rjust(4))
        records = [base] + others(day)
        before = files.format_player_file(header, records)
        with open(os.path.join(workdir, files.PLAYER_FILE), "wb") as file:
            file.write(before)
        program = tavi.DOOR
        if fixed_deal:
            program = FIXED_DEAL_DOOR
            subprocess.run([program, "--append-question", os.path.join(workdir, "TAVIEVNT.DAT"),
                            "What is the colour", "of the sky on a", "clear day?", "Answer: ",
                            "blue", " 9"], check=True)
        c = tavi.Caller(workdir, NAME, 1, line="serial" if mode == "serial line closed" else
                        "socketpair", turns_per_day=TURNS, program=program)
        c.rng = random.Random(seed * 1000 + index)  # the cards this case draws
        try:
            c.start()
            scores = drive(c)
            if mode == "SIGHUP":
                c.send_signal(signal.SIGHUP)
            else:
                c.hang_up()
            hung_up = time.monotonic()
            status = c.wait_exit(DEADLINE)
            seconds = time.monotonic() - hung_up
        finally:
            c.close()
        where = "%s, %s" % (name, mode)
        self.assertEqual(status, 0, "%s: exit status; %s" % (where, c.stderr_text()))
        self.assertFalse(os.path.exists(os.path.join(workdir, "ERROR.LOG")),
                         "%s: ERROR.LOG written" % where)
        with open(os.path.join(workdir, files.PLAYER_FILE), "rb") as file:
            after = file.read()
        if scores:
            hands = base_hands + sum(1 for s in scores if s != 0)
            total = (base_total or 0) + sum(scores)
            expected = [files.with_slot(base, day, hands, str(total).rjust(4))] + records[1:]
        else:
            expected = records
        self.assertEqual(after, files.format_player_file(header, expected),
                         "%s: player file" % where)
        with open(os.path.join(workdir, files.BULLETIN), "rb") as file:
            self.assertEqual(file.read(), files.expected_bulletin(header, expected, day),
                             "%s: bulletin" % where)
        return in_progress, seconds

    @support.on_one_date
    @support.seeded("TAVI_E2E_SEED")
    def test_the_line_goes_away_at_every_kind_of_wait(self, seed):
        cases = [(wait, mode) for mode in MODES for wait in WAITS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=12) as pool:
            futures = [pool.submit(self.one_hangup, i, wait, mode, seed)
                       for i, (wait, mode) in enumerate(cases)]
            results = [future.result() for future in futures]
        for mode in MODES:
            mine = [r for (wait, m), r in zip(cases, results) if m == mode]
            print("hang-ups, %s: %d waits, hands in progress recorded %d, waits with no hand "
                  "left the player file as it was %d, bulletin written %d, longest end %.2f s, "
                  "lost: 0" % (mode, len(mine), sum(r[0] for r in mine),
                               sum(1 for r in mine if not r[0]), len(mine),
                               max(r[1] for r in mine)))
        print("hang-ups: %s" % support.replay_note(seed, "TAVI_E2E_SEED"))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

#!/usr/bin/python3
"""Enter as callers' terminals send it, against the built door: a lone LF (a telnet
client switched to line mode, a raw socket client), CR LF, CR NUL and CR, over a telnet
socket and over a serial line (no telnet). Each form passes the title, draws a card at
the play screen, discards it at "SWITCH WITH? ", and finishes an input line (the
scoreboard's "Which Day of the Month?"), after which the scoreboard of the day typed
shows: nothing is taken twice and no prompt waits for an Enter that came. The eight
calls, each a caller on a node of its own, run at the same time.

Every wait is for a screen, bounded by a deadline that only catches a hang.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402

ENTERS = [("LF", b"\n"), ("CR LF", b"\r\n"), ("CR NUL", b"\r\0"), ("CR", b"\r")]
LINES = ["tcp", "serial"]  # a telnet socket (DOOR32.SYS comm type 2) and a raw line


class EnterKeyTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-enter-"

    def test_every_form_of_enter_answers_every_prompt_once(self):
        # The calls are independent (a caller and a node each): all at once.
        cases = [(node, line, name, enter) for node, (line, (name, enter)) in
                 enumerate(((line, e) for line in LINES for e in ENTERS), start=1)]
        for (_, line, name, _), error in support.at_once(cases, self.one_call):
            with self.subTest(line=line, enter=name):
                if error is not None:
                    raise error

    def one_call(self, case):
        node, line, _, enter = case
        c = tavi.Caller(self.workdir, "Enter Caller %d" % node, node, line=line)
        try:
            c.start()
            self.play(c, enter)
        finally:
            c.close()

    def play(self, c, enter):
        c.wait_for(tavi.TITLE_PROMPT, row=21)
        c.send(enter)
        c.wait_for(tavi.COMMAND_PROMPTS[0], row=13)
        c.send(enter)  # draws a card
        c.wait_for(tavi.SWITCH_PROMPT, row=13)
        rack = c.rack()
        c.send(enter)  # discards it
        c.wait_for(tavi.COMMAND_PROMPTS[1], row=13)
        self.assertEqual(c.rack(), rack, "the discard switched a card")
        mark = c.mark()
        c.key("S")
        c.wait_for(tavi.SCOREBOARD_PROMPT, row=23, since_clear=mark)
        c.key("X")
        c.wait_for(tavi.WHICH_DAY_OF_MONTH, row=23)
        mark = c.mark()
        c.send(b"9" + enter)
        # The scoreboard of the 9th: its headings again, the date on row 8 with day 09.
        c.wait_for(tavi.SCOREBOARD_PROMPT, row=23, since_clear=mark)
        self.assertEqual(c.cells(8, 39, 4), "-09-", c.text())


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

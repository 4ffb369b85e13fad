#!/usr/bin/python3
"""Data files of 2 GB against the built door. The files are sparse (a hole: no disk
space), and the node's address space is held to what a call with small files uses on the
same path (its VmPeak, measured in the same test at the same wait) plus 64 MB. A reader
that took either file whole would need 2 GB and end the node with error 7 ("Out of
Memory."), the caller's hand lost with it:

- TAVIEVNT.DAT: the fixed deal's perfect hand (755 points) and a wager of 50. The round
  says "No question today - your score stands.", the hand is recorded at 755 and the
  call ends through the farewell; ERROR.LOG holds error 9 naming the damaged file. The
  call with a small question file and the one with the huge file run at once: the huge
  one waits at the wager offer (the question file is read only after the wager) for the
  other's VmPeak, and its address space is held from there on (prlimit).
- TAVIPLAY.DAT, a header and then 2 GB of zeros (a 2nd line that never ends): the node
  ends on the fatal path with error 9 naming the damage, and the file is as it was
  (never cut back, never rewritten).

Every wait is for an event (a screen, the end of a process); the deadlines only catch a
hang.
"""
import os
import resource
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

FIXED_DEAL_DOOR = os.path.abspath(os.path.join(tavi.BUILD_DIR, "fixed_deal_door"))
HANG_LIMIT = 60.0
HUGE = 2 << 30
HEADROOM_KB = 64 << 10
NAME = "Huge File Caller"
PERFECT_SCORE = 755  # the fixed deal after one discarded draw
NO_QUESTION = "No question today -"


def vm_peak_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmPeak:"):
                return int(line.split()[1])
    raise AssertionError("no VmPeak for %d" % pid)


def log_records(workdir):
    path = os.path.join(workdir, "ERROR.LOG")
    if not os.path.isfile(path):
        return []
    with open(path, "rb") as log:
        lines = log.read().decode("latin-1").split("\r\n")[:-1]
    return [lines[i:i + 8] for i in range(0, len(lines), 8)]


def make_sparse(path, start=b""):
    with open(path, "wb") as huge:
        huge.write(start)
        huge.truncate(HUGE)


class HugeFileTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-huge-"

    def data_folder(self, name):
        """A data directory of its own for one call, inside the test's folder."""
        path = os.path.join(self.workdir, name)
        os.makedirs(path)
        return path

    def held(self, program, limit_kb):
        """A wrapper that starts `program` with its address space held to `limit_kb`."""
        wrapper = os.path.join(self.workdir, "held-%d-%s" % (limit_kb, os.path.basename(program)))
        with open(wrapper, "w") as script:
            script.write("#!/bin/sh\nulimit -v %d || exit 90\nexec %s \"$@\"\n"
                         % (limit_kb, program))
        os.chmod(wrapper, stat.S_IRWXU)
        return wrapper

    def caller(self, workdir, program):
        c = tavi.Caller(workdir, NAME, 1, turns_per_day=3, program=program)
        self.callers.append(c)
        return c.start()

    def reach_the_wager(self, c):
        """Title, the fixed deal's perfect rack; returns at the wager offer."""
        c.pass_title()
        c.wait_command_prompt()
        self.assertEqual(c.draw("\r"), "finished")
        c.wait_for(tavi.WAGER_OFFER, row=16)

    def wager(self, c):
        """A wager of 50; returns at ANOTHER HAND? having answered the question when there
        was one."""
        c.key("Y")
        c.wait_for(tavi.WAGER_AMOUNT, row=16)
        c.answer("50")
        what = c.wait_any([("asked", "Answer: ", 15), ("none", NO_QUESTION, 13)])
        if what == "asked":
            c.answer("blue")
        c.wait_for(tavi.ANOTHER_HAND, row=13)
        return what

    def leave(self, c):
        c.key("N")
        c.leave_scoreboard()
        return c.wait_exit(HANG_LIMIT)

    @support.on_one_date
    def test_a_huge_question_file_leaves_the_wager_unasked_and_keeps_the_hand(self):
        # A call with a question of its own: the address space that path takes. The call
        # over the huge file runs at the same time and waits at the wager for it.
        normal = self.data_folder("normal")
        subprocess.run([FIXED_DEAL_DOOR, "--append-question", os.path.join(normal, "TAVIEVNT.DAT"),
                        "What is the colour", "of the sky on a", "clear day?", "Answer: ",
                        "blue", " 9"], check=True)
        huge = self.data_folder("huge")
        make_sparse(os.path.join(huge, "TAVIEVNT.DAT"))
        measured = threading.Event()
        peak = []

        def normal_call():
            c = self.caller(normal, FIXED_DEAL_DOOR)
            try:
                self.reach_the_wager(c)
                self.assertEqual(self.wager(c), "asked")
                peak.append(vm_peak_kb(c.process.pid))
            finally:
                measured.set()
            self.assertEqual(self.leave(c), 0, c.stderr_text())

        def huge_call():
            c = self.caller(huge, FIXED_DEAL_DOOR)
            self.reach_the_wager(c)
            self.assertTrue(measured.wait(HANG_LIMIT) and peak, "the small call has no peak")
            limit = (peak[0] + HEADROOM_KB) * 1024
            resource.prlimit(c.process.pid, resource.RLIMIT_AS, (limit, limit))
            self.assertEqual(self.wager(c), "none")
            self.assertIn(b"your score stands.", bytes(c.raw))
            self.assertEqual(self.leave(c), 0, c.stderr_text())

        for call, error in support.at_once([normal_call, huge_call], lambda call: call()):
            if error is not None:
                raise error
        peak = peak[0]

        with open(os.path.join(huge, files.PLAYER_FILE), "rb") as player_file:
            lines = files.split_lines(player_file.read())
        day = time.localtime().tm_mday
        self.assertEqual(files.slot(lines[1], day), "1%4d" % PERFECT_SCORE)
        records = log_records(huge)
        self.assertEqual(len(records), 1, records)
        self.assertEqual(records[0][2], " 9  - Subscript out of range.")
        self.assertEqual(records[0][3],
                         "TAVIEVNT.DAT: damaged: line 1 is longer than 255 characters")
        self.assertEqual(os.path.getsize(os.path.join(huge, "TAVIEVNT.DAT")), HUGE)
        print("huge question file: address space held to %d kB (a normal call's peak %d kB "
              "+ 64 MB); the 755-point hand recorded, error 9 logged" % (peak + HEADROOM_KB, peak))

    def test_a_huge_player_file_is_a_damaged_file_left_as_it_is(self):
        normal = self.data_folder("normal")
        c = self.caller(normal, tavi.DOOR)
        c.pass_title()
        c.wait_command_prompt()
        peak = vm_peak_kb(c.process.pid)
        c.hang_up()
        self.assertEqual(c.wait_exit(HANG_LIMIT), 0, c.stderr_text())

        huge = self.data_folder("huge")
        header = files.default_header("0101").encode("latin-1") + b"\r\n"  # another month
        path = os.path.join(huge, files.PLAYER_FILE)
        make_sparse(path, header)
        c = self.caller(huge, self.held(tavi.DOOR, peak + HEADROOM_KB))
        try:
            c.pass_title()
            c.wait_command_prompt()
            self.fail("the call went on over a damaged player file")
        except tavi.DoorGone:
            pass
        self.assertEqual(c.wait_exit(HANG_LIMIT), 1)
        records = log_records(huge)
        self.assertEqual(len(records), 1, records)
        self.assertEqual(records[0][2], " 9  - Subscript out of range.")
        self.assertEqual(records[0][3],
                         "TAVIPLAY.DAT: damaged: line 2 is longer than 275 characters")
        self.assertIn("tavi-on: error 9, Subscript out of range: TAVIPLAY.DAT: damaged: line 2 "
                      "is longer than 275 characters; see ERROR.LOG", c.stderr_text())
        self.assertEqual(os.path.getsize(path), HUGE)
        with open(path, "rb") as player_file:
            self.assertEqual(player_file.read(len(header) + 16), header + bytes(16))
        print("huge player file: address space held to %d kB (a normal call's peak %d kB "
              "+ 64 MB); error 9, the file left as it was" % (peak + HEADROOM_KB, peak))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

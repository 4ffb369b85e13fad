#!/usr/bin/python3
"""What one caller may cost the board, against the built door:

- one caller plays on one node at a time: a second node of the same caller (the name
  compared as the player file compares names) says "You are already playing on another
  node." and leaves through the farewell without touching the data files; once the first
  node is killed, the caller is let in again at once;
- a caller who never reads what the door sends is let go within bounded memory: the node
  treats the stalled line as a lost carrier and ends through the usual path (the hand in
  progress recorded, the bulletin written, the farewell, status 0).

Every wait is for an event (a screen, a byte, the end of a process); the deadlines only
catch a hang.
"""
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

HANG_LIMIT = 60.0  # seconds
ALREADY_PLAYING = "You are already playing on another node."
# Peak memory a stalled caller may add to a node, over a node whose caller reads: the
# link holds at most 256 KiB; 8 MiB leaves room for the allocator and still fails the
# 16 MiB the link used to hold.
EXTRA_MEMORY_KIB = 8 * 1024


def data_files(workdir):
    """Every file of the data directory (not the nodes' own folders) and its bytes."""
    found = {}
    for name in os.listdir(workdir):
        path = os.path.join(workdir, name)
        if os.path.isfile(path):
            with open(path, "rb") as data:
                found[name] = data.read()
    return found


class OneCallerOneNodeTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-limits-"

    def caller(self, name, node):
        c = tavi.Caller(self.workdir, name, node)
        self.callers.append(c)
        return c.start()

    def test_a_second_node_is_turned_away_and_the_caller_let_in_once_the_first_dies(self):
        first = self.caller("Twice Caller", 1)
        first.pass_title()
        first.wait_command_prompt()
        before = data_files(self.workdir)

        second = self.caller("TWICE caller", 2)
        second.wait_for(ALREADY_PLAYING, row=11)
        second.wait_for(tavi.FAREWELL_LINE, row=12)
        self.assertEqual(second.wait_exit(HANG_LIMIT), 0)
        self.assertEqual(data_files(self.workdir), before, "the second node touched the files")
        self.assertFalse(second.shows(tavi.TITLE_PROMPT))

        # Someone else is welcome meanwhile.
        other = self.caller("Other Caller", 3)
        other.pass_title()
        other.wait_command_prompt()

        first.kill()
        again = self.caller("Twice Caller", 4)
        again.pass_title()  # let in: the title comes only after the check
        again.wait_command_prompt()
        self.assertFalse(again.shows(ALREADY_PLAYING))
        for c in (again, other):
            c.hang_up()
            self.assertEqual(c.wait_exit(HANG_LIMIT), 0)


class StalledCallerTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-stalled-"

    def start_node(self, name):
        """A node on a socket pair; returns the process and the caller's end."""
        ours, theirs = socket.socketpair()
        drop = os.path.join(self.workdir, name + ".DOOR32.SYS")
        with open(drop, "w", newline="") as drop_file:
            drop_file.write(support.door32_text(theirs.fileno(), name))
        config = os.path.join(self.workdir, name + ".cfg")
        with open(config, "w", newline="") as config_file:
            config_file.write(tavi.config_text(drop, 3))
        process = subprocess.Popen([tavi.DOOR, config], cwd=self.workdir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, pass_fds=(theirs.fileno(),))
        theirs.close()
        return process, ours

    @staticmethod
    def read_until(line, marker, seen):
        """Reads from the caller's end until `marker` has arrived since `seen` bytes."""
        line.settimeout(HANG_LIMIT)
        received = bytearray()
        while marker not in received:
            chunk = line.recv(65536)
            if not chunk:
                raise AssertionError("the door closed the line before %r" % marker)
            received += chunk
        return received

    @staticmethod
    def peak_memory_kib(process):
        """Waits for the node to end; its exit status and peak resident memory (KiB)."""
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        return process.returncode, usage.ru_maxrss

    def to_command_prompt(self, line):
        self.read_until(line, tavi.TITLE_PROMPT.encode(), 0)
        line.sendall(b" ")
        self.read_until(line, tavi.COMMAND_PROMPTS[0].encode(), 0)

    @support.on_one_date
    def test_a_caller_who_never_reads_is_let_go_within_bounded_memory(self):
        # A caller who reads, for the node's usual peak.
        process, line = self.start_node("Reading Caller")
        self.to_command_prompt(line)
        line.close()
        status, usual_kib = self.peak_memory_kib(process)
        self.assertEqual(status, 0)

        process, line = self.start_node("Stalled Caller")
        self.to_command_prompt(line)
        # From here on nothing is read: redraw keys until the node lets the caller go.
        line.setblocking(False)
        deadline = time.monotonic() + HANG_LIMIT
        keys = 0
        def running():  # without reaping it: its peak memory is read when it is waited for
            return os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None
        while running():
            self.assertLess(time.monotonic(), deadline, "the stalled node never ended")
            try:
                line.send(b"R")
                keys += 1
            except BlockingIOError:
                pass
            except OSError:
                break  # the door has closed its end
            time.sleep(0.005)  # pacing only; the wait is for the node's end
        status, stalled_kib = self.peak_memory_kib(process)
        line.close()
        self.assertEqual(status, 0, "not the usual end of a call")
        print("[ stalled ] %d redraw keys; peak %d KiB against %d KiB for a reading caller"
              % (keys, stalled_kib, usual_kib))
        self.assertLess(stalled_kib - usual_kib, EXTRA_MEMORY_KIB)

        with open(os.path.join(self.workdir, files.PLAYER_FILE), "rb") as player_file:
            records = files.split_lines(player_file.read())[1:]
        stalled = [r for r in records if r.startswith(files.record_name("Stalled Caller"))]
        self.assertEqual(len(stalled), 1)
        today = time.localtime().tm_mday
        self.assertEqual(files.slot(stalled[0], today), "0   0", "the hand was not recorded")
        self.assertTrue(os.path.exists(os.path.join(self.workdir, files.BULLETIN)))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

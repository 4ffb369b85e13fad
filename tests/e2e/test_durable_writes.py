#!/usr/bin/python3
"""Durable whole-file replacement, seen in the system calls. A program that replaces a
data file (the player file TAVIPLAY.DAT, the bulletin TAVI-ON.ANS and its web pages
TAVI-ON.HTM and TAVI-ON.JSON, the question file TAVIEVNT.DAT) writes a temporary beside
it and renames it over the old file. Two steps
make that survive a power cut, and neither shows in the files afterwards:
- the temporary is fsync'd (or fdatasync'd) after its last write and before the rename;
  without it the rename can reach the disk before the data, leaving an empty or torn
  file under the old name;
- the directory is fsync'd after the rename, before the program goes on (its next write
  to any descriptor, its next rename); without it the rename itself can be lost after
  the program has reported the change done.

So the programs run under `strace -f -y` (every descriptor printed with the path it
names, whatever its number) and each log is checked for every rename it holds:
- build/standings_crash_driver with the real standings code: the player file made, new
  callers appended, a hand recorded, the bulletin and its pages written new and
  replaced, the monthly reset, each command's renames named in a table;
- build/tavi-on for one call that resets the month, appends the newcomer, records a
  hand and writes the bulletin and its pages;
- build/qmaker at a pseudo-terminal, deleting a question and toggling the file.
Every rename in a log must be a temporary "<file>.tmp.<pid>.<n>" onto its file, and each
log must hold exactly the renames its operations make, so a path that stops writing
(or writes some other way) fails too. Each run waits for its program to end; nothing
depends on time.

The log checker itself is tested on small made-up logs, one for each fault, so it is
known to fail where it should even without strace.

Without strace (or where tracing is not allowed) the traced runs are skipped and the
script exits with status 77, which ctest reports as a skipped test.
"""
import os
import re
import shutil
import subprocess
import shlex
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402
from test_crash_loop import QUESTIONS, PtyProgram  # noqa: E402

DRIVER = support.program("standings_crash_driver")
QMAKER = support.program("qmaker")
QUESTION_FILE = "TAVIEVNT.DAT"
PLAYER = files.PLAYER_FILE
BULLETIN = files.BULLETIN
# What the end of a game replaces, in its order: the bulletin, its page, its JSON.
GAME_END = [BULLETIN, "TAVI-ON.HTM", "TAVI-ON.JSON"]

TRACED_CALLS = ("openat", "close", "fsync", "fdatasync", "rename", "renameat", "renameat2",
                "write", "writev", "pwrite64", "pwritev", "pwritev2", "sendto", "sendmsg")
# Calls that put bytes somewhere: into a temporary (its last one must come before the
# fsync), or anywhere once a rename is done (the directory's fsync must come first).
OUTPUT_CALLS = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "sendto", "sendmsg"}
SYNC_CALLS = {"fsync", "fdatasync"}
RENAME_CALLS = {"rename", "renameat", "renameat2"}


def strace_problem():
    """None when strace can trace a program here, else why not."""
    if shutil.which("strace") is None:
        return "strace is not installed (scripts/setup.sh installs it)"
    try:
        probe = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "true"],
                               capture_output=True, timeout=support.STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        return "strace did not finish tracing /bin/true"
    if probe.returncode != 0:
        return "strace cannot trace here: " + probe.stderr.decode(errors="replace").strip()
    return None


STRACE_PROBLEM = strace_problem()


def strace_argv(log):
    return ["strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=" + ",".join(TRACED_CALLS)]


def traced_env(base=None):
    """The environment of a traced program: LeakSanitizer cannot run under ptrace (the
    sanitizer build's other checks still do), and a preloaded eatmydata would turn every
    fsync into nothing, so it is taken out of LD_PRELOAD."""
    env = dict(os.environ if base is None else base)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    preload = [entry for entry in re.split(r"[ :]", env.get("LD_PRELOAD", ""))
               if entry and "eatmydata" not in entry]
    if preload:
        env["LD_PRELOAD"] = ":".join(preload)
    else:
        env.pop("LD_PRELOAD", None)
    return env


# --- the log -------------------------------------------------------------------------

COMPLETE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)(?:<([^>]*)>)?")
UNFINISHED = re.compile(r"^(\d+)\s+(.*?)\s*<unfinished \.\.\.>\s*$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. \w+ resumed>(.*)$")
FD_ARGUMENT = re.compile(r"^\d+<([^>]*)>")
QUOTED = r'"((?:[^"\\]|\\.)*)"'
DIR_AND_NAME = re.compile(r"(?:AT_FDCWD|-?\d+)<([^>]*)>,\s*" + QUOTED)


class Call:
    def __init__(self, pid, name, args, result, result_path):
        self.pid = pid
        self.name = name
        self.args = args
        self.result = result              # the return value (None for "?")
        self.result_path = result_path    # the path of a returned descriptor (-y)
        fd = FD_ARGUMENT.match(args)
        self.fd_path = fd.group(1) if fd else None  # the path of the first argument

    def __repr__(self):
        return "%d %s(%s) = %s" % (self.pid, self.name, self.args, self.result)


def parse_log(text):
    """The calls of an `strace -f -y` log, in the order they ended, with the halves of a
    call another process interrupted (<unfinished ...> ... <... resumed>) joined."""
    calls = []
    pending = {}
    for line in text.splitlines():
        started = UNFINISHED.match(line)
        if started:
            pending[started.group(1)] = started.group(2)
            continue
        resumed = RESUMED.match(line)
        if resumed and resumed.group(1) in pending:
            line = resumed.group(1) + " " + pending.pop(resumed.group(1)) + resumed.group(2)
        match = COMPLETE.match(line)
        if not match:
            continue
        result = None if match.group(4) == "?" else int(match.group(4))
        calls.append(Call(int(match.group(1)), match.group(2), match.group(3), result,
                          match.group(5)))
    return calls


def rename_paths(call, cwd):
    """(old, new) of a rename, absolute: rename()'s relative names are the working
    directory's, renameat()'s those of its directory descriptors (printed by -y)."""
    if call.name == "rename":
        names = [re.sub(r"\\(.)", r"\1", name) for name in re.findall(QUOTED, call.args)][:2]
        pairs = [(cwd, name) for name in names]
    else:
        pairs = [(directory, re.sub(r"\\(.)", r"\1", name))
                 for directory, name in DIR_AND_NAME.findall(call.args)][:2]
    if len(pairs) != 2:
        raise AssertionError("cannot read the paths of %r" % call)
    return tuple(os.path.normpath(os.path.join(directory, name)) for directory, name in pairs)


def is_temporary_of(temp, target):
    return (os.path.dirname(temp) == os.path.dirname(target)
            and re.fullmatch(re.escape(os.path.basename(target)) + r"\.tmp\.\d+\.\d+",
                             os.path.basename(temp)) is not None)


def check_renames(calls, cwd):
    """Every successful rename of the log with what is wrong with it: returns
    (renames, problems), renames the (position in `calls`, old, new) of each, problems
    one sentence for each missing step."""
    renames, problems = [], []
    for at, call in enumerate(calls):
        if call.name not in RENAME_CALLS or call.result != 0:
            continue
        temp, target = rename_paths(call, cwd)
        renames.append((at, temp, target))
        what = "%s renamed onto %s" % (os.path.basename(temp), os.path.basename(target))
        if not is_temporary_of(temp, target):
            problems.append("%s: not a temporary of the file beside it" % what)
        # The same process, before the rename: the temporary's writes and fsyncs.
        before = [c for c in calls[:at] if c.pid == call.pid]
        last_write = max((i for i, c in enumerate(before)
                          if c.name in OUTPUT_CALLS and c.fd_path == temp), default=-1)
        if not any(c.name in SYNC_CALLS and c.result == 0 and c.fd_path == temp
                   for c in before[last_write + 1:]):
            problems.append("%s without an fsync of the temporary after its last write"
                            % what)
        # After the rename, up to the process's next write or rename: the directory's fsync.
        directory = os.path.dirname(target)
        synced = False
        for c in calls[at + 1:]:
            if c.pid != call.pid:
                continue
            if c.name in OUTPUT_CALLS or c.name in RENAME_CALLS:
                break
            if c.name in SYNC_CALLS and c.result == 0 and c.fd_path == directory:
                synced = True
                break
        if not synced:
            problems.append("%s without an fsync of %s after it, before the program went on"
                            % (what, directory))
    return renames, problems


# --- the checker on made-up logs -----------------------------------------------------

D = "/data"
T = "/data/TAVIPLAY.DAT.tmp.7.99"
WHOLE = [
    '7 openat(AT_FDCWD</data>, "TAVIPLAY.DAT.tmp.7.99", O_WRONLY|O_CREAT|O_EXCL) = 4<%s>' % T,
    '7 write(4<%s>, "0326nobody", 10) = 10' % T,
    '7 write(4<%s>, "   0\\r\\n", 6) = 6' % T,
    '7 fsync(4<%s>) = 0' % T,
    '7 close(4<%s>) = 0' % T,
    '7 rename("TAVIPLAY.DAT.tmp.7.99", "TAVIPLAY.DAT") = 0',
    '7 openat(AT_FDCWD</data>, ".", O_RDONLY|O_DIRECTORY) = 4</data>',
    '7 fsync(4</data>) = 0',
    '7 close(4</data>) = 0',
    '7 write(1<pipe:[5]>, "D 1\\n", 4) = 4',
]


def without(lines, start):
    return [line for line in lines if not line.startswith(start)]


def moved(lines, index, to):
    lines = list(lines)
    lines.insert(to, lines.pop(index))
    return lines


LOG_CASES = [
    # (what, log lines, the problems' beginnings)
    ("a whole replacement", WHOLE, []),
    ("fdatasync in place of fsync", [line.replace("7 fsync(4<%s" % T, "7 fdatasync(4<%s" % T)
                                     for line in WHOLE], []),
    ("another process's calls and an interrupted call in between",
     WHOLE[:3] + ['8 fsync(3</elsewhere>) = 0', '7 fsync(4<%s> <unfinished ...>' % T,
                  '8 write(1<pipe:[6]>, "x", 1) = 1', '7 <... fsync resumed>) = 0']
     + WHOLE[4:6] + ['8 write(1<pipe:[6]>, "y", 1) = 1'] + WHOLE[6:], []),
    ("renameat2 with directory descriptors",
     [line.replace('rename("TAVIPLAY.DAT.tmp.7.99", "TAVIPLAY.DAT")',
                   'renameat2(AT_FDCWD</data>, "TAVIPLAY.DAT.tmp.7.99", AT_FDCWD</data>, '
                   '"TAVIPLAY.DAT", RENAME_NOREPLACE)') for line in WHOLE], []),
    ("no fsync of the temporary", without(WHOLE, "7 fsync(4<%s" % T),
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of the temporary"]),
    ("the fsync of the temporary before its last write", moved(WHOLE, 3, 2),
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of the temporary"]),
    ("a failed fsync of the temporary",
     [line.replace("7 fsync(4<%s>) = 0" % T, "7 fsync(4<%s>) = -1 EIO (Input/output error)" % T)
      for line in WHOLE],
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of the temporary"]),
    ("no fsync of the directory", without(WHOLE, "7 fsync(4</data>"),
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of /data"]),
    ("the directory fsync'd before the rename", moved(WHOLE, 7, 5),
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of /data"]),
    ("the success reported before the directory's fsync", moved(WHOLE, 9, 6),
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of /data"]),
    ("another directory fsync'd", [line.replace("fsync(4</data>)", "fsync(4</other>)")
                                   for line in WHOLE],
     ["TAVIPLAY.DAT.tmp.7.99 renamed onto TAVIPLAY.DAT without an fsync of /data"]),
    ("a rename of something that is no temporary",
     [line.replace('"TAVIPLAY.DAT.tmp.7.99", "TAVIPLAY.DAT"', '"NEW.DAT", "TAVIPLAY.DAT"')
      for line in WHOLE],
     ["NEW.DAT renamed onto TAVIPLAY.DAT: not a temporary",
      "NEW.DAT renamed onto TAVIPLAY.DAT without an fsync of the temporary"]),
]


class LogCheckerTest(unittest.TestCase):
    def test_each_missing_step_is_found_and_a_whole_replacement_passes(self):
        for what, lines, expected in LOG_CASES:
            with self.subTest(what):
                renames, problems = check_renames(parse_log("\n".join(lines) + "\n"), D)
                self.assertEqual([(old, new) for _, old, new in renames],
                                 [(T if "no temporary" not in what else "/data/NEW.DAT",
                                   "/data/TAVIPLAY.DAT")])
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), problem)


# --- the programs under strace -------------------------------------------------------

# The driver's script, each command with the files it replaces, in order.
DRIVER_SCRIPT = [
    ("clock 3 2026", []),
    ("append Ann Able", [PLAYER, PLAYER]),  # the file made, then the caller's record
    ("append Bo Baker", [PLAYER]),
    ("record 10 120 Ann Able", [PLAYER]),
    ("bulletin", GAME_END),                 # a new bulletin and pages
    ("record 10 75 Bo Baker", [PLAYER]),
    ("bulletin", GAME_END),                 # the old ones replaced
    ("reset 4 2026", [PLAYER]),
    ("append Cy Cole", [PLAYER]),
]
REPORT = re.compile(r'^1<[^>]*>, "([BD]) (\d+)\\n"')
SHOWN, GONE = "shown", "gone"  # what a step of qmaker waits for


@unittest.skipIf(STRACE_PROBLEM is not None, "skipped: %s" % STRACE_PROBLEM)
class DurableWritesTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-durable-"

    def setUp(self):
        super().setUp()
        self.workdir = os.path.realpath(self.workdir)
        self.log = os.path.join(self.workdir, ".strace")

    def traced_calls(self):
        with open(self.log, encoding="latin-1") as log:
            calls = parse_log(log.read())
        self.assertTrue(calls, "the strace log is empty")
        return calls

    def assert_durable(self, calls, expected_files):
        """Every rename durable, and the renamed files exactly `expected_files`."""
        renames, problems = check_renames(calls, self.workdir)
        if problems:
            self.fail("\n".join(problems))
        self.assertEqual([os.path.relpath(new, self.workdir) for _, _, new in renames],
                         expected_files)
        return renames

    def test_the_standings_operations_replace_their_files_durably(self):
        script = "".join(command + "\n" for command, _ in DRIVER_SCRIPT)
        run = subprocess.run(strace_argv(self.log) + [DRIVER], cwd=self.workdir,
                             input=script.encode("cp437"), capture_output=True,
                             env=traced_env(), timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout.decode() + run.stderr.decode())
        calls = self.traced_calls()
        renames = self.assert_durable(
            calls, [name for _, names in DRIVER_SCRIPT for name in names])
        # Each command's renames come between its "B i" and its "D i" on standard output
        # (the directory's fsync before "D i" is part of the check above).
        command = None
        by_command = [[] for _ in DRIVER_SCRIPT]
        renamed_at = {at: new for at, _, new in renames}
        for at, call in enumerate(calls):
            report = REPORT.match(call.args) if call.name == "write" else None
            if report:
                command = int(report.group(2)) if report.group(1) == "B" else None
            elif at in renamed_at:
                self.assertIsNotNone(command, "a rename outside every command: %r" % call)
                by_command[command].append(os.path.basename(renamed_at[at]))
        for (text, names), seen in zip(DRIVER_SCRIPT, by_command):
            self.assertEqual(seen, names, text)

    def test_a_call_of_the_door_replaces_its_files_durably(self):
        # Last month's file: the call resets the month, appends the newcomer, records a
        # hand and writes the bulletin as the game ends.
        header = files.default_header("0195")
        records = [files.new_record("Durable Player %d" % i) for i in range(1, 4)]
        with open(os.path.join(self.workdir, PLAYER), "wb") as player:
            player.write(files.format_player_file(header, records))
        wrapper = os.path.join(self.workdir, ".traced-door")
        with open(wrapper, "w", encoding="ascii") as script:
            script.write("#!/bin/sh\nexec %s \"$@\"\n"
                         % shlex.join(strace_argv(self.log) + [tavi.DOOR]))
        os.chmod(wrapper, 0o755)
        c = tavi.Caller(self.workdir, "Durable Newcomer", 1, program=wrapper,
                        env=traced_env())
        try:
            c.start()
            c.pass_title()
            # Last month's standings, then this month's, a key each, then the play screen.
            mark = None
            while c.wait_any([("scores", tavi.SCOREBOARD_PROMPT, 23),
                              ("play", tavi.COMMAND_PROMPTS[0], 13)], since_clear=mark) != "play":
                mark = c.mark()  # the next screen clears this one first
                c.key("n")
            c.end_hand("F")
            c.wait_for(tavi.ANOTHER_HAND, row=13)
            c.key("N")
            c.leave_scoreboard()
            self.assertEqual(c.wait_exit(), 0, c.stderr_text())
        finally:
            c.close()
        # The reset, the newcomer, the hand, the bulletin and its pages.
        self.assert_durable(self.traced_calls(), [PLAYER, PLAYER, PLAYER] + GAME_END)

    def run_qmaker(self, steps):
        """qmaker on a pseudo-terminal under strace: each step (SHOWN or GONE, a text,
        keys) waits until the text is on the screen (or off it) and types the keys; then
        qmaker must end."""
        editor = PtyProgram(strace_argv(self.log) + [QMAKER], self.workdir, traced_env())
        try:
            for wait, text, keys in steps:
                if wait is SHOWN:
                    editor.wait_for(text)
                else:
                    wait_gone(editor, text)
                editor.send(keys)
            status = editor.process.wait(timeout=support.STEP_TIMEOUT)
        finally:
            editor.close()
        self.assertEqual(status, 0, "\n".join(editor.screen.display))

    def test_qmaker_replaces_the_question_file_durably(self):
        stored = b"".join(support.scramble(line) + b"\r\n" for line in QUESTIONS)
        path = os.path.join(self.workdir, QUESTION_FILE)
        menu, offer = "Add or Delete <A/D>?", "Do you want to delete this question?"
        for what, steps in [
                ("delete", [(SHOWN, menu, "D\r"), (SHOWN, "What is a keyword", "zebra\r"),
                            (SHOWN, offer, "Y\r"),
                            # The menu is drawn anew once the file is written: then quit.
                            (GONE, offer, ""), (SHOWN, menu, "Q\r")]),
                ("toggle", [(SHOWN, menu, "ZUMB\r")])]:
            with self.subTest(what):
                with open(path, "wb") as file:
                    file.write(stored)
                self.run_qmaker(steps)
                with open(path, "rb") as file:
                    self.assertNotEqual(file.read(), stored, "qmaker did not rewrite the file")
                self.assert_durable(self.traced_calls(), [QUESTION_FILE])


def wait_gone(program, text, timeout=support.STEP_TIMEOUT):
    """Waits until no line of the program's screen shows `text`."""
    deadline = time.monotonic() + timeout
    with program.lock:
        while any(text in line for line in program.screen.display):
            left = deadline - time.monotonic()
            if left <= 0 or getattr(program, "master_closed", False):
                raise AssertionError("still shown: %r\n%s"
                                     % (text, "\n".join(program.screen.display)))
            program.lock.wait(min(left, 0.2))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

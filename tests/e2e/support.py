"""What the end-to-end tests share: where the build is, the build's question key, the
DOOR32.SYS drop file, a listener on the loopback interface, the seeds of the randomised
tests (every failure names the seed and the variable that replays it), the test case with
a data directory of its own, and the door in a pane of a private tmux server.

launcher.py imports this module too (it runs inside a tmux pane, from this folder).
"""
import concurrent.futures
import functools
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

BUILD_DIR = os.environ.get(
    "TAVI_BUILD_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build-test"))
STEP_TIMEOUT = 30.0  # seconds: the bound of every wait for an event


def program(name):
    """The path of a program the build made."""
    return os.path.abspath(os.path.join(BUILD_DIR, name))


def build_setting(name):
    """A value of the build's CMakeCache.txt, or None."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


@functools.lru_cache(maxsize=None)
def question_key():
    """The 25 characters that scramble the question file (TAVI_QUESTION_KEY)."""
    key = build_setting("TAVI_QUESTION_KEY")
    if key is None:
        raise RuntimeError("TAVI_QUESTION_KEY is not in the build's cache")
    return key.encode("ascii")


def scramble(line: bytes) -> bytes:
    """One line of the question file as stored (its own inverse)."""
    key = question_key()
    return bytes(b ^ key[i % len(key)] ^ 0x80 for i, b in enumerate(line))


def lines_text(lines):
    return "".join(line + "\r\n" for line in lines)


def door32_text(handle, alias, real_name=None, minutes=60, bbs="TAVI e2e BBS", user_record=1):
    """DOOR32.SYS: comm type 2 (telnet), the handle, baud, BBS name, user record, real
    name, alias, security level, minutes left, emulation (1 ANSI), node."""
    return lines_text(["2", str(handle), "38400", bbs, str(user_record),
                       alias if real_name is None else real_name, alias, "100", str(minutes),
                       "1", "1"])


def write_door32(path, handle, alias, **fields):
    with open(path, "w", encoding="cp437", newline="") as drop:
        drop.write(door32_text(handle, alias, **fields))
    return path


class LoopbackListener:
    """A TCP listener on 127.0.0.1 at a free port, for one connection: the BBS side of a
    telnet caller. `accept` waits for the connection (bounded by `timeout`) and returns
    the accepted socket, blocking."""

    def __init__(self, timeout=STEP_TIMEOUT):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(1)
        self.socket.settimeout(timeout)
        self.port = self.socket.getsockname()[1]

    def accept(self):
        line, _ = self.socket.accept()
        line.settimeout(None)
        return line

    def close(self):
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def connected_pair():
    """Both ends of one loopback TCP connection: (the caller's, the door's)."""
    with LoopbackListener() as listener:
        ours = socket.create_connection(("127.0.0.1", listener.port), timeout=STEP_TIMEOUT)
        ours.settimeout(None)
        return ours, listener.accept()


def seed_from(variable):
    """The seed of a randomised test: the value of `variable`, or a new one."""
    value = os.environ.get(variable)
    return int(value) if value else time.time_ns() % (1 << 48)


def replay_note(seed, variable):
    return "seed %d (replay: %s=%d)" % (seed, variable, seed)


def seeded(variable):
    """A randomised test method `method(self, seed)`: the seed comes from `variable` or
    is new, and any failure names the seed and how to replay it."""
    def wrap(method):
        @functools.wraps(method)
        def run(self):
            seed = seed_from(variable)
            try:
                return method(self, seed)
            except Exception as error:
                if type(error).__name__ == "SkipTest":
                    raise
                raise AssertionError("%s\n%s" % (error, replay_note(seed, variable))) from error
        return run
    return wrap


def local_date():
    """The local date (year, month, day), as the door under test reads it."""
    now = time.localtime()
    return now.tm_year, now.tm_mon, now.tm_mday


def on_one_date(method):
    """A test method whose expectations take today's date (the day slot the door writes
    to, this month's code, the date on the play screen), while the door reads the real
    clock. When the local date changed while the test ran (a run across midnight, or a
    month's end), its failure says nothing of the door: the test is set up again and run
    once more, and that run starts after the change."""
    @functools.wraps(method)
    def run(self, *args, **kwargs):
        began = local_date()
        try:
            return method(self, *args, **kwargs)
        except Exception:  # noqa: B902 - raised again unless the date changed
            if local_date() == began:
                raise
        print("%s: the date changed while it ran; running it again" % self.id())
        self.tearDown()
        self.doCleanups()
        self.setUp()
        return method(self, *args, **kwargs)
    return run


def at_once(cases, run):
    """Runs `run(case)` for every case at the same time, each in a thread of its own, and
    waits for all of them: for checks that are independent of each other (callers on
    nodes of their own). Returns [(case, the exception it raised, or None)] in the order
    of `cases`; the caller reports each (in a subTest, say)."""
    cases = list(cases)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(cases))) as pool:
        futures = [pool.submit(run, case) for case in cases]
    return [(case, future.exception()) for case, future in zip(cases, futures)]


class DataDirectoryTestCase(unittest.TestCase):
    """A test case whose every test has a data directory of its own, `self.workdir`
    (named after `WORKDIR_PREFIX`), and a list `self.callers` of what it started there
    (callers, qmaker sessions: anything with close()). At the end of a test the callers
    are closed first, then the folders of `temporary_folder` removed."""
    WORKDIR_PREFIX = "tavi-e2e-"

    def setUp(self):
        self.workdir = self.temporary_folder(self.WORKDIR_PREFIX)
        self.callers = []
        self.addCleanup(self.close_callers)  # cleanups run last first: before the removal

    def temporary_folder(self, prefix):
        """A new folder, removed at the end of the test."""
        path = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def close_callers(self):
        for c in self.callers:
            c.close()


def error_log_records(workdir):
    """The eight-line records of the ERROR.LOG in `workdir`, as lists of lines (none when
    it is missing or not a plain file)."""
    path = os.path.join(workdir, "ERROR.LOG")
    if not os.path.isfile(path) or os.path.islink(path):
        return []
    with open(path, "rb") as log:
        lines = log.read().decode("latin-1").split("\r\n")[:-1]
    return [lines[i:i + 8] for i in range(0, len(lines), 8)]


def door_pid(pid_path):
    """The pid a launcher wrote before it became the door, or None."""
    try:
        with open(pid_path) as file:
            return int(file.read())
    except (FileNotFoundError, ValueError):
        return None


def door_quiet(pid):
    """True when the door has nothing more to draw for now: it is asleep in poll or
    select (it has written what it had and waits for a key or its next tick), or it has
    ended. A screen counts as whole only then, however slow the machine."""
    if pid is None:
        return False
    try:
        with open("/proc/%d/stat" % pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % pid) as wchan:
            where = wchan.read()
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return True  # ended
    if state in ("Z", "X"):
        return True
    return state == "S" and ("poll" in where or "select" in where)


def end_launched_door(pid_path, grace=STEP_TIMEOUT, poll=0.08):
    """After the pane's hang-up the door ends by itself (carrier loss); one that lingers
    is killed, so nothing writes into a test's directory after the test. `pid_path` is
    the file the launcher wrote its pid to before it became the door."""
    pid = door_pid(pid_path)
    if pid is None:
        return
    deadline = time.monotonic() + grace
    while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
        time.sleep(poll)
    if os.path.exists("/proc/%d" % pid):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass


def shell_quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


class DoorPane:
    """A private tmux server whose one 80x25 pane ("door") runs a command (the door, or
    the launcher that becomes it) in `workdir`. The pane stays after the command ends,
    so its last picture can be read; the command's exit status and standard error land
    in files of `workdir`, and a launcher writes the door's process id to `pid_path`."""

    POLL = 0.08  # seconds between two looks at the pane or a file

    def __init__(self, workdir, prefix="tavi-pane"):
        self.workdir = workdir
        self.server = "%s-%d-%d" % (prefix, os.getpid(), time.monotonic_ns())
        self.status_path = os.path.join(workdir, ".door-status")
        self.stderr_path = os.path.join(workdir, "door.stderr")
        self.pid_path = os.path.join(workdir, ".door-pid")
        self.server_started = False

    def start_pane(self, command):
        shell = "%s 2>%s; echo $? >%s; exec sleep 600" % (
            command, shell_quoted(self.stderr_path), shell_quoted(self.status_path))
        # One command list: the options are in force before the pane shows anything.
        self.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25", "-c", self.workdir,
                  "sh", "-c", shell, ";",
                  "set-option", "-s", "escape-time", "0", ";",
                  "set-option", "-g", "status", "off", ";",
                  "set-window-option", "-g", "alternate-screen", "off")
        self.server_started = True

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-f", "/dev/null", "-L", self.server, *args],
                                capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise AssertionError("tmux %s: %s" % (" ".join(args[:2]), result.stderr.strip()))
        return result.stdout

    def pane(self):
        import screens  # here, so that launcher.py needs no terminal emulator
        return screens.parse_capture(self.tmux("capture-pane", "-p", "-e", "-N", "-t", "door"))

    def pane_text(self):
        import screens
        try:
            return screens.screen_text(self.pane())
        except AssertionError as error:
            return str(error)

    def exit_status(self, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.status_path):
                with open(self.status_path) as file:
                    text = file.read().strip()
                if text:
                    return int(text)
            time.sleep(self.POLL)
        raise AssertionError("the door is still running after %.0f s; pane:\n%s"
                             % (timeout, self.pane_text()))

    def stderr_text(self):
        try:
            with open(self.stderr_path, "rb") as file:
                return file.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def close_pane(self):
        """Ends the server; the pane's hang-up ends the door (carrier loss), which is
        killed if it lingers, so that nothing writes into `workdir` after the test."""
        if not self.server_started:
            return
        subprocess.run(["tmux", "-f", "/dev/null", "-L", self.server, "kill-server"],
                       capture_output=True, timeout=STEP_TIMEOUT)
        end_launched_door(self.pid_path, poll=self.POLL)

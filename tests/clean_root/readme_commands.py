#!/usr/bin/env python3
"""The README's two commands on a clean Debian 12, from a fresh clone of the commit under test.

In a fresh copy of the clean root that scripts/clean_root.sh keeps, at a pseudo-terminal of
80x25 as a newcomer's terminal is:

1. the demo command (`bash scripts/demo.sh`): it installs what it needs, builds the door and
   starts it in local mode; the title must show, F1 must end the door, with status 0;
2. the test command: by default (the test suite's own check, `cleanroot.readme_commands`)
   only its set-up and the configure step of every build it makes
   (TAVI_CONFIGURE_ONLY=1); with --full the whole command, every test, as CI runs it.

Exit status: 0 passed, 1 failed, 77 no clean root can be had here (the reason is printed).
Each step's time is printed.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

import pyte

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLEAN_ROOT = os.path.join(SOURCE_DIR, "scripts", "clean_root.sh")
SKIPPED = 77
COLUMNS, ROWS = 80, 25
F1 = b"\x1bOP"  # xterm's F1, what the newcomer's terminal sends
# Bounds against a hang only: installing and building on a slow machine takes minutes.
STEP_BOUND_SECONDS = 3 * 3600

# The script run in the fresh copy: the archive first (unreachable means no clean root to
# prove anything on), then the demo, then the test command. Markers, each at the start of
# a line of its own (the demo's last screen ends without one), tell the driver where each
# step ended and how.
INNER = r"""
if ! apt-get update -qq >/dev/null 2>&1; then
  echo "@@ no archive: the Debian archive cannot be reached from the clean root"
  exit 77
fi
echo "@@ demo starts"
bash scripts/demo.sh
status=$?
printf '\n@@ demo status %%d\n' "$status"
echo "@@ test command starts"
%s bash scripts/test.sh
status=$?
printf '\n@@ test command status %%d\n' "$status"
"""


class Session:
    """The fresh copy's commands at a pseudo-terminal, its screen kept by pyte."""

    def __init__(self, full):
        inner = INNER % ("" if full else "TAVI_CONFIGURE_ONLY=1")
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = dict(os.environ, TERM="xterm")

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            ["bash", CLEAN_ROOT, "run", "bash", "-c", inner],
            stdin=slave, stdout=slave, stderr=slave, env=env,
            preexec_fn=controlling_terminal, close_fds=True)
        os.close(slave)
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.text = b""  # everything, for the markers and the log
        self.log = open(os.environ.get("TAVI_CLEAN_ROOT_LOG", os.devnull), "wb")

    def read_some(self):
        """Reads what has come; False at the end of the output."""
        ready, _, _ = select.select([self.master], [], [], 5)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.text += data
        self.log.write(data)
        self.log.flush()
        self.stream.feed(data)
        return True

    def wait_for(self, found, what):
        deadline = time.monotonic() + STEP_BOUND_SECONDS
        while not found():
            if time.monotonic() > deadline or not self.read_some():
                if found():
                    return
                raise AssertionError("never saw %s; last output:\n%s" % (what, self.tail()))

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def seen(self, name):
        """Whether a marker line of the script has come (the command's echo does not count)."""
        return re.search(rb"(?:^|\n)@@ " + re.escape(name.encode()), self.text) is not None

    def marker(self, name):
        m = re.search(rb"(?:^|\n)@@ " + re.escape(name.encode()) + rb" (\d+)", self.text)
        return int(m.group(1)) if m else None

    def finish(self):
        while self.read_some():
            pass
        return self.process.wait()

    def tail(self):
        return self.text[-3000:].decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        os.close(self.master)


def main(argv):
    full = "--full" in argv[1:]
    if os.environ.get("TAVI_IN_CLEAN_ROOT") == "1":
        print("skipped: this run is itself in a copy of the clean root (no root inside it)")
        return SKIPPED
    made = subprocess.run(["bash", CLEAN_ROOT, "make"])
    if made.returncode == SKIPPED:
        return SKIPPED
    if made.returncode != 0:
        print("FAILED: the clean root could not be made (status %d)" % made.returncode)
        return 1
    session = Session(full)
    started = time.monotonic()
    try:
        session.wait_for(lambda: session.seen("demo starts") or session.seen("no archive"),
                         "the copy start")
        if session.seen("no archive"):
            print(session.tail())
            session.finish()
            return SKIPPED
        demo_started = time.monotonic()
        session.wait_for(lambda: session.shows("PRESS ANY KEY") or session.marker("demo status") is not None,
                         "the demo's title")
        if session.marker("demo status") is not None:
            raise AssertionError("the demo ended before its title; last output:\n" + session.tail())
        title_at = time.monotonic()
        print("demo: title after %.0f s (setup, build and start from a clean root)" % (title_at - demo_started))
        os.write(session.master, F1)
        session.wait_for(lambda: session.marker("demo status") is not None, "the demo's end after F1")
        demo_status = session.marker("demo status")
        print("demo: ended after F1 with status %d" % demo_status)
        if demo_status != 0:
            raise AssertionError("the demo ended with status %d" % demo_status)
        test_started = time.monotonic()
        session.wait_for(lambda: session.marker("test command status") is not None, "the test command's end")
        test_status = session.marker("test command status")
        print("test command (%s): status %d after %.0f s" %
              ("whole" if full else "set-up and configure steps", test_status, time.monotonic() - test_started))
        status = session.finish()
        print("all: %.0f s" % (time.monotonic() - started))
        if test_status != 0:
            raise AssertionError("the test command failed; last output:\n" + session.tail())
        if status != 0:
            raise AssertionError("the copy's run ended with status %d" % status)
    except AssertionError as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        session.close()
    print("passed: the README's two commands on a clean Debian 12")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

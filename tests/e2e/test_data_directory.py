#!/usr/bin/python3
"""The shared data directory trusted for nothing, against the built door:

- a symbolic link planted in place of each data file (pointing at a file outside the
  directory, or dangling) is never followed: no byte is written or created outside, and
  the node ends through the fatal path with a record naming the link;
- a FIFO, a directory or a device (/dev/zero's numbers) in place of each data file ends
  the node at once with a record, instead of hanging it;
- the sysop's one line on standard error on the fatal path, present when standard error
  is a file, absent when it is the caller's link; when ERROR.LOG itself cannot be
  written (or must not be: a hard link to a file elsewhere, another owner's file), the
  record's lines go there instead and no ERROR.LOG is left behind or written;
- one caller on one node: the second node of a playing caller is turned away without
  touching the files, and let in at once after the first is killed;
- a caller who never reads is let go within bounded memory, through the usual end of a
  call (the hand recorded, the farewell).

Every wait is for an event (a screen, the end of a process); the deadlines only catch a
hang.
"""
import os
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402
import tavi_files as files  # noqa: E402

HANG_LIMIT = 60.0  # seconds; a node that needs longer is taken as hung
NAME = "Careful Sysop"

# The data files a call opens in its directory (the bulletin and its lock only when the
# caller leaves; the question file is the bonus round's, tested there, and ERROR.LOG's
# own cases follow).
DATA_FILES = ["StatHint.txt", "TAVINODE.LCK", "TAVIPLAY.LCK", "TAVIPLAY.DAT", "TAVI-ON.LCK",
              "TAVI-ON.ANS"]


def log_records(workdir):
    """The eight-line records of ERROR.LOG as lists of lines."""
    path = os.path.join(workdir, "ERROR.LOG")
    if not os.path.lexists(path) or not os.path.isfile(path) or os.path.islink(path):
        return []
    with open(path, "rb") as log:
        lines = log.read().decode("latin-1").split("\r\n")[:-1]
    return [lines[i:i + 8] for i in range(0, len(lines), 8)]


def plant(path, kind, target=None):
    if kind == "link":
        os.symlink(target, path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "directory":
        os.mkdir(path)
    elif kind == "device":
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 5))  # /dev/zero's numbers
    else:
        raise ValueError(kind)


def can_make_devices(directory):
    probe = os.path.join(directory, "device-probe")
    try:
        plant(probe, "device")
    except PermissionError:
        return False
    os.unlink(probe)
    return True


def drive_to_the_end(c):
    """Takes the caller through the title to the command prompt and hangs up there (a
    node that ends before simply ends); returns the door's exit status."""
    try:
        c.pass_title()
        c.wait_command_prompt()
        c.hang_up()
    except tavi.DoorGone:
        pass
    return c.wait_exit(HANG_LIMIT)


class DataDirectoryTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-datadir-"

    def setUp(self):
        super().setUp()
        self.outside = self.temporary_folder("tavi-outside-")

    def caller(self, name=NAME, node=1, **options):
        c = tavi.Caller(self.workdir, name, node, **options)
        self.callers.append(c)
        return c

    def fresh_workdir(self):
        for c in self.callers:
            c.close()
        self.callers = []
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)

    def expect_refused(self, c, status, file_name, reason, label):
        self.assertEqual(status, 1, label + ": not the fatal path")
        records = log_records(self.workdir)
        self.assertEqual(len(records), 1, label + ": ERROR.LOG records %r" % records)
        record = records[0]
        self.assertEqual(record[2], " 64  - Bad file name.", label)
        self.assertEqual(record[3], "%s: %s" % (file_name, reason), label)
        self.assertIn("tavi-on: error 64, Bad file name: %s: %s; see ERROR.LOG\n"
                      % (file_name, reason), c.stderr_text(), label)

    def test_a_planted_link_is_never_followed(self):
        for file_name in DATA_FILES:
            for dangling in (False, True):
                label = "%s as a %s link" % (file_name, "dangling" if dangling else "")
                self.fresh_workdir()
                target = os.path.join(self.outside, "target-" + file_name)
                if os.path.lexists(target):
                    os.unlink(target)
                before = b"outside, not the door's\r\n"
                if not dangling:
                    with open(target, "wb") as outside_file:
                        outside_file.write(before)
                    os.chmod(target, 0o640)
                plant(os.path.join(self.workdir, file_name), "link", target)
                c = self.caller().start()
                status = drive_to_the_end(c)
                self.expect_refused(c, status, file_name, "a symbolic link, not followed", label)
                if dangling:
                    self.assertFalse(os.path.lexists(target), label + ": created outside")
                else:
                    with open(target, "rb") as outside_file:
                        self.assertEqual(outside_file.read(), before, label + ": written")
                    self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640, label)
                self.assertTrue(os.path.islink(os.path.join(self.workdir, file_name)), label)

    def test_an_error_log_link_gets_no_record_and_the_sysop_gets_it_on_stderr(self):
        for dangling in (False, True):
            self.fresh_workdir()
            target = os.path.join(self.outside, "planted.txt")
            if os.path.lexists(target):
                os.unlink(target)
            if not dangling:
                with open(target, "wb") as outside_file:
                    outside_file.write(b"before\n")
            os.symlink(target, os.path.join(self.workdir, "ERROR.LOG"))
            c = self.missing_drop_file_caller()
            self.assertEqual(c.wait_exit(HANG_LIMIT), 1)
            if dangling:
                self.assertFalse(os.path.lexists(target))
            else:
                with open(target, "rb") as outside_file:
                    self.assertEqual(outside_file.read(), b"before\n")
            stderr = c.stderr_text()
            self.assertIn("; ERROR.LOG could not be written (ERROR.LOG: a symbolic link, "
                          "not followed); the record:\n", stderr)
            self.assertIn("\n   53  - File not found.\n", stderr)

    def test_an_error_log_with_another_name_or_owner_gets_no_record(self):
        # A hard link in the data directory to a file elsewhere (anyone can make one where
        # fs.protected_hardlinks=0; root can anywhere), and a log of another owner: the
        # record goes to the sysop's standard error instead, and neither file is written.
        other_uid = 4242
        cases = [("a hard link", "ERROR.LOG: 2 links to one file, not written to"),
                 ("another owner", "ERROR.LOG: owned by uid %d, not by this user (uid %d), "
                  "not written to" % (other_uid, os.geteuid()))]
        for kind, reason in cases:
            self.fresh_workdir()
            log = os.path.join(self.workdir, "ERROR.LOG")
            before = b"not the door's\n"
            if kind == "a hard link":
                target = os.path.join(self.outside, "linked.txt")
                if os.path.lexists(target):
                    os.unlink(target)
                with open(target, "wb") as outside_file:
                    outside_file.write(before)
                os.link(target, log)
            else:
                target = log
                with open(target, "wb") as log_file:
                    log_file.write(before)
                try:
                    os.chown(log, other_uid, -1)
                except PermissionError:
                    with self.subTest(kind):  # the other case still runs
                        self.skipTest("a file cannot be given to another owner here (not root)")
                    continue
            c = self.missing_drop_file_caller()
            self.assertEqual(c.wait_exit(HANG_LIMIT), 1, kind)
            with open(target, "rb") as written:
                self.assertEqual(written.read(), before, kind + ": written")
            stderr = c.stderr_text()
            self.assertIn("; ERROR.LOG could not be written (%s); the record:\n" % reason, stderr,
                          kind)
            self.assertIn("\n   53  - File not found.\n", stderr, kind)

    def test_a_lock_file_with_another_name_or_owner_is_refused(self):
        # A lock writes the number of the next in its line into the lock file: a hard link
        # there to a file elsewhere, or another owner's lock file, would have that number
        # written over its first 20 bytes. Both end the node with the record a planted
        # file gets, and the file keeps its bytes.
        other_uid = 4242
        before = b"someone else's file, not a lock\r\n"
        for file_name in ("TAVIPLAY.LCK", "TAVI-ON.LCK"):
            for kind in ("a hard link", "another owner"):
                label = "%s as %s" % (file_name, kind)
                with self.subTest(label):
                    self.fresh_workdir()
                    lock = os.path.join(self.workdir, file_name)
                    if kind == "a hard link":
                        target = os.path.join(self.outside, "linked-" + file_name)
                        if os.path.lexists(target):
                            os.unlink(target)
                        with open(target, "wb") as outside_file:
                            outside_file.write(before)
                        os.link(target, lock)
                        reason = "2 links to one file, not written to"
                    else:
                        target = lock
                        with open(target, "wb") as lock_file:
                            lock_file.write(before)
                        os.chmod(target, 0o666)
                        try:
                            os.chown(target, other_uid, -1)
                        except PermissionError:
                            self.skipTest("a file cannot be given to another owner here (not root)")
                        reason = "owned by uid %d, not by this user (uid %d), not written to" % (
                            other_uid, os.geteuid())
                    c = self.caller().start()
                    status = drive_to_the_end(c)
                    self.expect_refused(c, status, file_name, reason, label)
                    with open(target, "rb") as written:
                        self.assertEqual(written.read(), before, label + ": written")

    def test_a_fifo_directory_or_device_in_place_of_a_data_file_ends_the_node(self):
        kinds = [("fifo", "a FIFO, not a regular file"),
                 ("directory", "a directory, not a regular file")]
        if can_make_devices(self.workdir):
            kinds.append(("device", "a character device, not a regular file"))
        else:
            with self.subTest("device"):  # the FIFO and the directory still run
                self.skipTest("device nodes cannot be made here")
        for kind, reason in kinds:
            for file_name in DATA_FILES:
                label = "%s as %s" % (file_name, kind)
                self.fresh_workdir()
                plant(os.path.join(self.workdir, file_name), kind)
                c = self.caller().start()
                status = drive_to_the_end(c)
                self.expect_refused(c, status, file_name, reason, label)
        # ERROR.LOG itself: the fatal path of a missing drop file still ends, and says
        # so on standard error.
        for kind, reason in kinds:
            self.fresh_workdir()
            plant(os.path.join(self.workdir, "ERROR.LOG"), kind)
            c = self.missing_drop_file_caller()
            self.assertEqual(c.wait_exit(HANG_LIMIT), 1, kind)
            self.assertIn("ERROR.LOG could not be written (ERROR.LOG: %s)" % reason,
                          c.stderr_text(), kind)

    # --- the sysop's line on standard error -------------------------------------------

    def missing_drop_file_caller(self, **options):
        """A node whose configuration names a drop file that is not there."""
        c = self.caller(**options)
        config = os.path.join(c.node_dir, "tavi.cfg")
        self.missing_drop = os.path.join(c.node_dir, "door32.sys")
        with open(config, "w", newline="") as config_file:
            config_file.write(tavi.config_text(self.missing_drop, 3))
        log = open(os.path.join(c.node_dir, "door.stderr"), "wb")
        c.process = subprocess.Popen([tavi.DOOR, config], cwd=self.workdir,
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        return c

    def run_on_pty(self, command):
        """Runs the door with a pseudo-terminal as its three standard descriptors, as a
        BBS runs a stdio door; returns its exit status and every byte it sent there."""
        master, slave = os.openpty()
        process = subprocess.Popen(command, cwd=self.workdir, stdin=slave, stdout=slave,
                                   stderr=slave, start_new_session=True)
        os.close(slave)
        received = b""
        while True:  # until the door has gone and the pty reads as hung up
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            received += chunk
        os.close(master)
        return process.wait(HANG_LIMIT), received

    def test_the_fatal_path_tells_the_sysop_unless_stderr_is_the_caller(self):
        c = self.missing_drop_file_caller()
        self.assertEqual(c.wait_exit(HANG_LIMIT), 1)
        self.assertEqual(c.stderr_text(), "tavi-on: error 53, File not found: %s; see ERROR.LOG\n"
                         % self.missing_drop)
        self.assertEqual(log_records(self.workdir)[0][3], self.missing_drop)

        # /STDIO on a pseudo-terminal that is standard error too: the caller's link.
        self.fresh_workdir()
        os.makedirs(os.path.join(self.workdir, "node01"))
        config = os.path.join(self.workdir, "node01", "tavi.cfg")
        with open(config, "w", newline="") as config_file:
            config_file.write(tavi.config_text(self.missing_drop, 3))
        status, received = self.run_on_pty([tavi.DOOR, config, "/STDIO"])
        self.assertEqual(status, 1)
        self.assertNotIn(b"error", received, "the caller was shown the error")
        self.assertEqual(len(log_records(self.workdir)), 1)

        # The same before the configuration is read: a hint file that is a FIFO.
        self.fresh_workdir()
        os.makedirs(os.path.join(self.workdir, "node01"))
        with open(config, "w", newline="") as config_file:
            config_file.write(tavi.config_text(self.missing_drop, 3))
        plant(os.path.join(self.workdir, "StatHint.txt"), "fifo")
        status, received = self.run_on_pty([tavi.DOOR, config, "/STDIO"])
        self.assertEqual(status, 1)
        self.assertNotIn(b"error", received, "the caller was shown the error")
        self.assertEqual(log_records(self.workdir)[0][3],
                         "StatHint.txt: a FIFO, not a regular file")

        # A socket on all three standard descriptors, as inetd hands it over.
        self.fresh_workdir()
        os.makedirs(os.path.join(self.workdir, "node01"))
        with open(config, "w", newline="") as config_file:
            config_file.write(tavi.config_text(self.missing_drop, 3))
        ours, theirs = socket.socketpair()
        process = subprocess.Popen([tavi.DOOR, config, "/STDIO"], cwd=self.workdir,
                                   stdin=theirs, stdout=theirs, stderr=theirs)
        theirs.close()
        received = b""
        while True:
            chunk = ours.recv(65536)
            if not chunk:
                break
            received += chunk
        ours.close()
        self.assertEqual(process.wait(HANG_LIMIT), 1)
        self.assertNotIn(b"error", received, "the caller was shown the error")

    def test_no_empty_error_log_is_left_on_a_full_disk(self):
        # A file-size limit of 0 fails every write to a regular file, as a full disk does.
        def full_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
        c = self.caller()
        config = os.path.join(c.node_dir, "tavi.cfg")
        missing = os.path.join(c.node_dir, "DOOR.SYS")
        with open(config, "w", newline="") as config_file:
            config_file.write(tavi.config_text(missing, 3))
        # Standard error is a pipe here: a file would be full too.
        process = subprocess.Popen([tavi.DOOR, config], cwd=self.workdir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, preexec_fn=full_disk)
        stderr = process.communicate(timeout=HANG_LIMIT)[1].decode("latin-1")
        self.assertEqual(process.returncode, 1)
        self.assertFalse(os.path.lexists(os.path.join(self.workdir, "ERROR.LOG")))
        self.assertIn("tavi-on: error 53, File not found: %s; ERROR.LOG could not be written"
                      % missing, stderr)
        self.assertIn("\n  " + missing + "\n", stderr)
        self.assertIn("\n  Command Line: ", stderr)


class QmakerDataFileTest(support.DataDirectoryTestCase):
    """qmaker follows the same rule for the question file, and tells the sysop on
    standard error what ended it."""

    WORKDIR_PREFIX = "qmaker-datadir-"

    def setUp(self):
        super().setUp()
        self.outside = self.temporary_folder("qmaker-outside-")
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            subprocess.run(["tmux", "-L", server, "kill-server"], capture_output=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.servers[-1], "-f", "/dev/null", *args],
                              check=True, capture_output=True, text=True).stdout

    def run_toggle(self):
        """Runs qmaker in a terminal, answers the menu with the unlisted word (which reads
        and rewrites the whole file); returns its exit status and its standard error."""
        status_path = os.path.join(self.workdir, ".status")
        error_path = os.path.join(self.workdir, ".stderr")
        for path in (status_path, error_path):
            if os.path.exists(path):
                os.unlink(path)
        qmaker = os.path.abspath(os.path.join(tavi.BUILD_DIR, "qmaker"))
        # A server of its own: the last run's may still be ending after its pane did, and a
        # client that reaches a server on its way out fails.
        self.servers.append("qmaker-datadir-%d-%d" % (os.getpid(), time.monotonic_ns()))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-c", self.workdir, "sh", "-c",
                  "%s 2>%s; echo $? >%s.new; mv %s.new %s"
                  % (qmaker, error_path, status_path, status_path, status_path))
        deadline = time.monotonic() + HANG_LIMIT
        while "Add or Delete" not in self.tmux("capture-pane", "-p", "-t", "0"):
            self.assertLess(time.monotonic(), deadline, "no menu")
            time.sleep(0.05)
        self.tmux("send-keys", "-t", "0", "-l", "ZUMB")
        self.tmux("send-keys", "-t", "0", "Enter")
        while not os.path.exists(status_path):  # the shell writes it once qmaker has ended
            self.assertLess(time.monotonic(), deadline, "qmaker never ended")
            time.sleep(0.05)
        with open(status_path) as status, open(error_path) as error:
            return int(status.read()), error.read()

    def test_the_question_file_as_a_link_or_a_fifo_is_refused(self):
        question_file = os.path.join(self.workdir, "TAVIEVNT.DAT")
        target = os.path.join(self.outside, "questions")
        with open(target, "wb") as outside_file:
            outside_file.write(b"plain text\r\n")
        os.symlink(target, question_file)
        status, error = self.run_toggle()
        self.assertEqual(status, 1)
        self.assertEqual(error, "qmaker: error 64, Bad file name: TAVIEVNT.DAT: a symbolic "
                                "link, not followed\n")
        with open(target, "rb") as outside_file:
            self.assertEqual(outside_file.read(), b"plain text\r\n", "toggled through the link")

        os.unlink(question_file)
        os.mkfifo(question_file)
        status, error = self.run_toggle()
        self.assertEqual(status, 1)
        self.assertEqual(error, "qmaker: error 64, Bad file name: TAVIEVNT.DAT: a FIFO, not a "
                                "regular file\n")


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

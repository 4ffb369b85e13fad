#!/usr/bin/python3
"""The mistakes a sysop makes setting up a board, each against the built door; each
ends the call at once, with a record where one can be written and one line on standard
error that says what is wrong and what to change:

- rights: a data directory the node's user cannot write; a lock file, the player file
  or ERROR.LOG that user cannot open (the door runs as another user through setpriv
  when the test runs as root); a read-only data directory (a read-only bind mount in a
  private mount namespace). None is taken for another node's lock: the line is the
  check's own, which comes before the title;
- the shared-group setup: the users of two nodes, members of one group, play one after
  the other in a setgid data directory with umask 002; without the setgid bit the
  second is refused at once, naming the lock file the first one made;
- no blank caller: a drop file of no known type with /STDIO, and drop files whose name
  lines are empty: nothing is recorded;
- a COM port chosen by mistake: a DOOR.SYS saying COM1: without /STDIO while standard
  input is a socket or a pipe (the door never opens the device), a device that is not a
  terminal, a line with CLOCAL set.

Every process is waited for with a deadline that only catches a hang.
"""
import grp
import os
import pty
import pwd
import shutil
import socket
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as tavi  # noqa: E402
import support  # noqa: E402

HANG_LIMIT = 60.0  # seconds; a door that needs longer is taken as hung
NAME = "Careful Sysop"
NOBODY = 65534
SETPRIV = shutil.which("setpriv")
IS_ROOT = os.geteuid() == 0


def user_text(uid, gid):
    """How the door names the user it runs as."""
    try:
        user = "%s (uid %d" % (pwd.getpwuid(uid).pw_name, uid)
    except KeyError:
        user = "uid %d (" % uid
    try:
        group = grp.getgrgid(gid).gr_name
    except KeyError:
        group = "gid %d" % gid
    return user + ("group " if user.endswith("(") else ", group ") + group + ")"


def free_id(taken):
    """An id below NOBODY that `taken` (pwd.getpwuid or grp.getgrgid) does not know."""
    for candidate in range(NOBODY - 100, NOBODY - 1000, -1):
        try:
            taken(candidate)
        except KeyError:
            return candidate
    raise AssertionError("no free id")


def write(path, text, mode=None):
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)


class MistakeTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "tavi-mistake-"

    def setUp(self):
        super().setUp()
        self.scripts = self.temporary_folder("tavi-wrapper-")
        os.chmod(self.workdir, 0o755)  # another user may look in it, not write

    def fresh_workdir(self, mode=0o755):
        for c in self.callers:
            c.close()
        self.callers = []
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        os.chmod(self.workdir, mode)

    def wrapper(self, uid=None, gid=None, groups=None, umask="022"):
        """A program that starts the door as another user (setpriv, when the test runs as
        root; else as this user) with `umask`, passing its arguments and descriptors."""
        path = os.path.join(self.scripts, "as-%s-%s.sh" % (uid, umask))
        if IS_ROOT and uid is not None:
            ids = "--reuid=%d --regid=%d " % (uid, gid)
            ids += "--groups=%d" % groups if groups is not None else "--clear-groups"
            command = "exec %s %s %s \"$@\"" % (SETPRIV, ids, support.shell_quoted(tavi.DOOR))
        else:
            command = "exec %s \"$@\"" % support.shell_quoted(tavi.DOOR)
        write(path, "#!/bin/sh\numask %s\n%s\n" % (umask, command), 0o755)
        return path

    def caller(self, name=NAME, node=1, **options):
        c = tavi.Caller(self.workdir, name, node, **options)
        self.callers.append(c)
        return c

    def player_file(self):
        path = os.path.join(self.workdir, "TAVIPLAY.DAT")
        if not os.path.lexists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def expect_ended_before_the_title(self, c, label, player_file=None):
        """The call ended on the fatal path before the title, the player file as it was
        (`player_file`: its bytes before, None when there was none)."""
        self.assertEqual(c.wait_exit(HANG_LIMIT), 1, label + ": " + c.stderr_text())
        c.wait_closed(HANG_LIMIT)  # every byte the door sent is on the screen by now
        self.assertNotIn(tavi.TITLE_PROMPT, c.text(), label + ": the title was shown")
        self.assertEqual(self.player_file(), player_file, label + ": the player file changed")

    # --- rights -------------------------------------------------------------------------

    def node_user(self):
        if not IS_ROOT:
            return os.geteuid(), os.getegid()
        if SETPRIV is None:
            self.skipTest("setpriv (util-linux) is not installed: the door cannot be run as "
                          "another user, and root may write anywhere")
        return NOBODY, NOBODY

    def test_a_directory_the_node_may_not_write(self):
        uid, gid = self.node_user()
        c = self.caller(program=self.wrapper(uid, gid))  # its folder made first
        # Root's, searchable and readable by every user; not writable by the node's.
        os.chmod(self.workdir, 0o755 if IS_ROOT else 0o555)
        c.start()
        self.expect_ended_before_the_title(c, "directory")
        os.chmod(self.workdir, 0o755)
        said = c.stderr_text()
        self.assertIn(
            "tavi-on: error 70, Permission Denied: the data directory %s: Permission denied: "
            "the door runs as %s and must be able to make files in it: give it the nodes' "
            "group with group write and the setgid bit (chgrp GROUP %s; chmod 2775 %s), and "
            "run every node with umask 002; ERROR.LOG could not be written"
            % (self.workdir, user_text(uid, gid), self.workdir, self.workdir), said)
        self.assertEqual(sorted(os.listdir(self.workdir)), ["node01"])

    def test_a_file_the_node_may_not_open(self):
        uid, gid = self.node_user()
        cases = [
            ("TAVINODE.LCK", "must be able to read and write this lock file: give it the "
                             "nodes' group with group read and write (chgrp GROUP TAVINODE.LCK; "
                             "chmod 664 TAVINODE.LCK), or remove it while no node runs"),
            ("TAVIPLAY.LCK", "must be able to read and write this lock file"),
            ("TAVI-ON.LCK", "must be able to read and write this lock file"),
            ("TAVIPLAY.DAT", "must be able to read it: give it the nodes' group with group "
                             "read and write (chgrp GROUP TAVIPLAY.DAT; chmod 664 TAVIPLAY.DAT)"),
            # The question file is read at a wager, long after the title: its rights are
            # looked at with the others', before it.
            ("TAVIEVNT.DAT", "must be able to read it: give it the nodes' group with group "
                             "read and write (chgrp GROUP TAVIEVNT.DAT; chmod 664 TAVIEVNT.DAT)"),
            ("ERROR.LOG", "must be able to append to it"),
        ]
        for file_name, need in cases:
            # Left by a run as root (or another user): readable, not writable for the node.
            self.fresh_workdir(0o777)
            unreadable = file_name in ("TAVIPLAY.DAT", "TAVIEVNT.DAT")
            if IS_ROOT:
                mode = 0o600 if unreadable else 0o644  # root's, as a run as root leaves it
            else:
                mode = 0o200 if unreadable else 0o444
            write(os.path.join(self.workdir, file_name), "", mode)
            c = self.caller(program=self.wrapper(uid, gid))
            c.start()
            self.expect_ended_before_the_title(c, file_name,
                                               b"" if file_name == "TAVIPLAY.DAT" else None)
            said = c.stderr_text()
            line = ("tavi-on: error 70, Permission Denied: %s: Permission denied: the door runs "
                    "as %s and %s" % (file_name, user_text(uid, gid), need))
            self.assertIn(line, said, file_name)
            if file_name == "ERROR.LOG":
                self.assertIn("; ERROR.LOG could not be written", said)
                continue
            self.assertTrue(said.endswith("; see ERROR.LOG\n"), said)
            records = support.error_log_records(self.workdir)
            self.assertEqual(len(records), 1, file_name)
            self.assertEqual(records[0][2], " 70  - Permission Denied.", file_name)
            self.assertTrue(records[0][3].startswith(file_name + ": Permission denied: "),
                            records[0][3])
            self.assertEqual(records[0][4], NAME.ljust(20))

    def test_a_read_only_data_directory(self):
        probe = subprocess.run(
            ["unshare", "-m", "sh", "-c", 'mount --make-rprivate / && mount --bind "$0" "$0" '
             '&& mount -o remount,bind,ro "$0"', self.workdir], capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest("no read-only bind mount in a private mount namespace here: %s"
                          % probe.stderr.strip())
        c = self.caller()
        # The door starts in the directory once it is mounted read-only.
        program = os.path.join(self.scripts, "read-only.sh")
        write(program, "#!/bin/sh\nexec unshare -m sh -c 'mount --make-rprivate / && "
                       "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                       "cd \"$0\" && exec \"$@\"' %s %s \"$@\"\n"
              % (support.shell_quoted(self.workdir), support.shell_quoted(tavi.DOOR)), 0o755)
        c.program = program
        c.start()
        self.expect_ended_before_the_title(c, "read-only")
        self.assertIn("tavi-on: error 75, Path / File Access error: the data directory %s: "
                      "Read-only file system: the door must be able to make files in it: mount "
                      "its file system read-write; ERROR.LOG could not be written"
                      % self.workdir, c.stderr_text())

    def test_nodes_of_one_group_share_a_setgid_directory(self):
        if not IS_ROOT or SETPRIV is None:
            self.skipTest("needs root and setpriv: two node users and a group of theirs")
        group = free_id(grp.getgrgid)
        second = free_id(pwd.getpwuid)
        for setgid in (True, False):
            label = "setgid" if setgid else "no setgid bit"
            self.fresh_workdir()
            os.chown(self.workdir, 0, group)
            os.chmod(self.workdir, 0o2775 if setgid else 0o775)
            first = self.caller("Node One Caller", 1,
                                program=self.wrapper(NOBODY, NOBODY, group, umask="002"))
            first.start()
            first.pass_title()
            first.wait_command_prompt()
            first.key("Q")
            first.leave_scoreboard()
            self.assertEqual(first.wait_exit(HANG_LIMIT), 0, label + ": " + first.stderr_text())

            other = self.caller("Node Two Caller", 2,
                                program=self.wrapper(second, second, group, umask="002"))
            before = self.player_file()
            other.start()
            if not setgid:
                # The first node's files have its own group: the second user may not write.
                self.expect_ended_before_the_title(other, label, before)
                self.assertIn("tavi-on: error 70, Permission Denied: TAVIPLAY.LCK: Permission "
                              "denied: the door runs as %s and must be able to read and write "
                              "this lock file" % user_text(second, second), other.stderr_text())
                continue
            other.pass_title()
            other.wait_command_prompt()
            other.key("Q")
            other.leave_scoreboard()
            self.assertEqual(other.wait_exit(HANG_LIMIT), 0, label + ": " + other.stderr_text())
            with open(os.path.join(self.workdir, "TAVIPLAY.DAT"), "rb") as f:
                standings = f.read()
            for name in ("NODE ONE CALLER", "NODE TWO CALLER"):
                self.assertIn(name.encode(), standings.upper())
            for entry in os.listdir(self.workdir):
                if entry.startswith("node"):
                    continue
                info = os.stat(os.path.join(self.workdir, entry))
                self.assertEqual(info.st_gid, group, entry + ": not the nodes' group")
                self.assertEqual(info.st_mode & 0o060, 0o060, entry + ": not group-writable")

    # --- no blank caller ----------------------------------------------------------------

    def run_door(self, args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, **options):
        """Runs the door in the data directory with standard error in a file; returns its
        exit status and what it said there."""
        error_path = os.path.join(self.scripts, "door.stderr")
        with open(error_path, "wb") as errors:
            process = subprocess.Popen([tavi.DOOR, *args], cwd=self.workdir, stdin=stdin,
                                       stdout=stdout, stderr=errors, **options)
        status = process.wait(HANG_LIMIT)
        with open(error_path, "rb") as errors:
            return status, errors.read().decode("latin-1")

    def run_on_a_socket(self, args):
        """The door with a socket as standard input and output, as a BBS hands a stdio
        door its caller; returns the exit status, standard error and every byte sent."""
        ours, theirs = socket.socketpair()
        try:
            status, said = self.run_door(args, stdin=theirs, stdout=theirs)
            theirs.close()
            ours.settimeout(HANG_LIMIT)
            received = b""
            while True:
                chunk = ours.recv(65536)
                if not chunk:
                    break
                received += chunk
        finally:
            ours.close()
        return status, said, received

    def config(self, drop_path):
        path = os.path.join(self.workdir, "tavi.cfg")
        write(path, tavi.config_text(drop_path, 3))
        return path

    def expect_refused(self, status, said, number, message, what, label):
        self.assertEqual(status, 1, label + ": " + said)
        self.assertEqual(said, "tavi-on: error %d, %s: %s; see ERROR.LOG\n"
                         % (number, message, what), label)
        records = support.error_log_records(self.workdir)
        self.assertEqual(len(records), 1, label)
        self.assertEqual(records[0][3], what, label)
        self.assertFalse(os.path.lexists(os.path.join(self.workdir, "TAVIPLAY.DAT")),
                         label + ": a caller was recorded")

    def test_a_drop_file_that_names_no_caller(self):
        empty_door_sys = tavi.door_sys_text(NAME).split("\r\n")
        empty_door_sys[9] = "   "
        cases = [
            ("CHAIN.TXT", "Bob Smith\r\n60\r\n", 64, "Bad file name",
             ": not a drop file the door reads (DOOR.SYS, DORINFOn.DEF, SFDOORS.DAT, "
             "DOOR32.SYS or BBSDEV.DRP, by its name), so it names no caller"),
            ("DOOR.SYS", "\r\n".join(empty_door_sys), 5, "Illegal Function Call",
             ": no caller name (line 10 empty): the call would be recorded under a blank name"),
        ]
        for drop_name, contents, number, message, reason in cases:
            self.fresh_workdir()
            drop = os.path.join(self.workdir, drop_name)
            write(drop, contents)
            status, said, received = self.run_on_a_socket(
                [self.config("unused"), "/STDIO", "/DROP=" + drop])
            self.expect_refused(status, said, number, message, drop + reason, drop_name)
            self.assertNotIn(b"PRESS ANY KEY", received)

        # DOOR32.SYS whose alias and real name are both empty, on an inherited socket.
        self.fresh_workdir()
        ours, theirs = socket.socketpair()
        drop = support.write_door32(os.path.join(self.workdir, "DOOR32.SYS"), theirs.fileno(),
                                    " ", real_name="")
        status, said = self.run_door([self.config(drop)], pass_fds=(theirs.fileno(),))
        theirs.close()
        ours.close()
        self.expect_refused(status, said, 5, "Illegal Function Call",
                            drop + ": no caller name (lines 7 and 6 empty): the call would be "
                            "recorded under a blank name", "DOOR32.SYS")

    # --- a COM port chosen by mistake ---------------------------------------------------

    def test_a_com_port_while_the_caller_is_on_standard_input(self):
        drop = os.path.join(self.workdir, "DOOR.SYS")
        for kind in ("socket", "pipe"):
            self.fresh_workdir()
            write(drop, tavi.door_sys_text(NAME))
            if kind == "socket":
                status, said, received = self.run_on_a_socket([self.config(drop)])
                self.assertEqual(received, b"", "the caller was sent something")
            else:
                read_end, write_end = os.pipe()
                try:
                    status, said = self.run_door([self.config(drop)], stdin=read_end)
                finally:
                    os.close(read_end)
                    os.close(write_end)
            self.expect_refused(
                status, said, 5, "Illegal Function Call",
                "/dev/ttyS0: the drop file names a COM port, but standard input is a %s, where "
                "a board hands the door its caller; a caller on standard input and output needs "
                "/STDIO (a DOOR.SYS may say COM1: all the same)" % kind, kind)

    def test_a_com_port_whose_hang_up_cannot_be_seen(self):
        drop = os.path.join(self.workdir, "DOOR.SYS")
        master, slave = pty.openpty()
        try:
            settings = termios.tcgetattr(slave)
            settings[2] |= termios.CLOCAL
            termios.tcsetattr(slave, termios.TCSANOW, settings)
            slave_path = os.ttyname(slave)
            cases = [
                ("/dev/null", "/dev/null: not a terminal, so no serial line"),
                (slave_path, "%s: CLOCAL is set, so the door could never see the caller hang "
                             "up (for a modem line, clear it: stty -F %s -clocal)"
                 % (slave_path, slave_path)),
            ]
            for device, problem in cases:
                self.fresh_workdir()
                write(drop, tavi.door_sys_text(NAME))
                status, said = self.run_door([self.config(drop), "/COM1=" + device])
                self.expect_refused(status, said, 5, "Illegal Function Call",
                                    problem + "; a caller on standard input and output needs "
                                    "/STDIO (a DOOR.SYS may say COM1: all the same)", device)
            # Refused before anything of the line was changed.
            self.assertEqual(termios.tcgetattr(slave), settings)
        finally:
            os.close(master)
            os.close(slave)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

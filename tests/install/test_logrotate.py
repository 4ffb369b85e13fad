#!/usr/bin/python3
"""The log rotation rule the package ships (/etc/logrotate.d/tavi-on) and the one the
sysop's guide (docs/SYSOP.md) shows are fed to the real logrotate, verbatim but for the data directory's path
and the nodes' group (a temporary directory here, and this process's group): the debug
run finds no error, and real rotations with a state file of their own rotate a written
ERROR.LOG into ERROR.LOG.1.gz, then .2.gz, leave an empty log alone and create none."""
import sys
import grp
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import package_files as pf

RECORD = b"12-26-2026\r\n03:00:00\r\n 53  - File not found.\r\n"


def guide_rule():
    """The indented logrotate block of the sysop's guide that rotates ERROR.LOG."""
    with open(os.path.join(pf.SOURCE, "docs", "SYSOP.md"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"\n((    \S*ERROR\.LOG \{\n)(    .*\n)*?    \}\n)", text)
    if block is None:
        raise AssertionError("docs/SYSOP.md shows no logrotate rule for ERROR.LOG")
    return "".join(line[4:] + "\n" for line in block.group(1).splitlines())


def shipped_rule():
    unpacked = pf.Unpacked(pf.the_package())
    try:
        with open(unpacked.path("/etc/logrotate.d/tavi-on"), encoding="utf-8") as f:
            return f.read()
    finally:
        unpacked.remove()


class LogrotateTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="tavi-logrotate-")
        self.addCleanup(shutil.rmtree, self.temp)
        self.data = os.path.join(self.temp, "data")
        os.mkdir(self.data)
        self.state = os.path.join(self.temp, "state")
        self.log = os.path.join(self.data, "ERROR.LOG")

    def rule_here(self, rule):
        """The rule with this test's directory and group in place of the board's."""
        paths = re.findall(r"^(\S+)/ERROR\.LOG \{$", rule, re.M)
        self.assertEqual(len(paths), 1, rule)
        rule = rule.replace(paths[0] + "/ERROR.LOG {", self.data + "/ERROR.LOG {")
        su = re.findall(r"^\s*su (\S+) (\S+)$", rule, re.M)
        self.assertEqual(len(su), 1, "no plain su line: " + rule)
        if os.geteuid() == 0:
            rule = re.sub(r"^(\s*su \S+) \S+$", r"\1 " + grp.getgrgid(os.getgid()).gr_name,
                          rule, flags=re.M)
        else:
            rule = re.sub(r"^\s*su .*\n", "", rule, flags=re.M)  # only root may su
        path = os.path.join(self.temp, "rule")
        with open(path, "w", encoding="utf-8") as f:
            f.write(rule)
        os.chmod(path, 0o644)  # logrotate ignores a rule others may write
        return path

    def logrotate(self, *args):
        return subprocess.run(["logrotate", "-s", self.state, *args], capture_output=True,
                              text=True)

    def write_log(self, data):
        with open(self.log, "wb") as f:
            f.write(data)

    def check_rule(self, rule, label):
        path = self.rule_here(rule)
        self.write_log(RECORD)
        debug = self.logrotate("-d", path)
        said = debug.stdout + debug.stderr
        self.assertEqual(debug.returncode, 0, label + ":\n" + said)
        self.assertNotRegex(said, r"(?m)^error:", label + ":\n" + said)
        self.assertIn("rotating pattern: %s/ERROR.LOG" % self.data, said, label)

        for rotation in (1, 2):
            if rotation == 2:
                self.write_log(RECORD + b"a second record\r\n")
            done = self.logrotate("--force", path)
            self.assertEqual((done.returncode, done.stderr), (0, ""), label)
            self.assertFalse(os.path.exists(self.log), label + ": a new ERROR.LOG was created")
        with gzip.open(self.log + ".1.gz") as newer, gzip.open(self.log + ".2.gz") as older:
            self.assertEqual((newer.read(), older.read()),
                             (RECORD + b"a second record\r\n", RECORD), label)
        self.write_log(b"")
        done = self.logrotate("--force", path)
        self.assertEqual(done.returncode, 0, label)
        self.assertEqual(sorted(os.listdir(self.data)),
                         ["ERROR.LOG", "ERROR.LOG.1.gz", "ERROR.LOG.2.gz"],
                         label + ": an empty log was rotated")
        os.unlink(self.log)
        self.assertEqual(self.logrotate("--force", path).returncode, 0,
                         label + ": a missing log is an error")

    def test_the_shipped_rule(self):
        self.check_rule(shipped_rule(), "/etc/logrotate.d/tavi-on")

    def test_the_guide_rule(self):
        self.check_rule(guide_rule(), "docs/SYSOP.md")


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

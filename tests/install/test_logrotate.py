#!/usr/bin/python3
"""The log rotation rules: the one the package ships (/etc/logrotate.d/tavi-on, for the
door's ERROR.LOG and a board's league log TAVILEAG.LOG), the sysop's guide's
(docs/SYSOP.md, the same for a data directory of one's own) and the league guide's for a
hub's TAVILEAG.LOG (docs/LEAGUE.md) are fed to the real logrotate, verbatim but for the
directory's path and the user and group (a temporary directory here, and this process's
user and group): the debug run finds no error, and real rotations with a state file of
their own rotate each written log into LOG.1.gz, then .2.gz, leave an empty log alone and
create none."""
import sys
import grp
import gzip
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

import package_files as pf

RECORD = b"12-26-2026\r\n03:00:00\r\n 53  - File not found.\r\n"


def guide_rule(guide, log):
    """The indented logrotate block of a guide whose first line names `log` (indented as
    a code block, or further inside a list item)."""
    with open(os.path.join(pf.SOURCE, "docs", guide), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"\n( {4,})(\S[^\n]*/%s(?: [^\n]*)? \{\n(?:\1 .*\n)*?\1\}\n)"
                      % re.escape(log), text)
    if block is None:
        raise AssertionError("docs/%s shows no logrotate rule for %s" % (guide, log))
    indent = len(block.group(1))
    lines = (block.group(1) + block.group(2)).splitlines()
    return "".join(line[indent:] + "\n" for line in lines)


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

    def rule_here(self, rule):
        """The rule with this test's directory, user and group in place of the board's;
        returns its path and the names of the logs it rotates."""
        header = re.findall(r"^(\S.*) \{$", rule, re.M)
        self.assertEqual(len(header), 1, rule)
        paths = header[0].split()
        folders = {os.path.dirname(path) for path in paths}
        self.assertEqual(len(folders), 1, "the logs of one directory: " + header[0])
        names = [os.path.basename(path) for path in paths]
        rule = rule.replace(header[0] + " {",
                            " ".join(os.path.join(self.data, name) for name in names) + " {")
        su = re.findall(r"^\s*su (\S+) (\S+)$", rule, re.M)
        self.assertEqual(len(su), 1, "no plain su line: " + rule)
        if os.geteuid() == 0:
            rule = re.sub(r"^(\s*su) \S+ \S+$", r"\1 %s %s" % (
                pwd.getpwuid(os.geteuid()).pw_name, grp.getgrgid(os.getgid()).gr_name),
                rule, flags=re.M)
        else:
            rule = re.sub(r"^\s*su .*\n", "", rule, flags=re.M)  # only root may su
        path = os.path.join(self.temp, "rule")
        with open(path, "w", encoding="utf-8") as f:
            f.write(rule)
        os.chmod(path, 0o644)  # logrotate ignores a rule others may write
        return path, names

    def logrotate(self, *args):
        return subprocess.run(["logrotate", "-s", self.state, *args], capture_output=True,
                              text=True)

    def write_logs(self, names, data):
        for name in names:
            with open(os.path.join(self.data, name), "wb") as f:
                f.write(data + name.encode())

    def check_rule(self, rule, label, logs):
        path, names = self.rule_here(rule)
        self.assertEqual(names, logs, label)
        self.write_logs(names, RECORD)
        debug = self.logrotate("-d", path)
        said = debug.stdout + debug.stderr
        self.assertEqual(debug.returncode, 0, label + ":\n" + said)
        self.assertNotRegex(said, r"(?m)^error:", label + ":\n" + said)
        for name in names:
            self.assertIn("considering log %s/%s\n" % (self.data, name), said, label)

        for rotation in (1, 2):
            if rotation == 2:
                self.write_logs(names, RECORD + b"a second record\r\n")
            done = self.logrotate("--force", path)
            self.assertEqual((done.returncode, done.stderr), (0, ""), label)
            for name in names:
                self.assertFalse(os.path.exists(os.path.join(self.data, name)),
                                 label + ": a new %s was created" % name)
        for name in names:
            log = os.path.join(self.data, name)
            with gzip.open(log + ".1.gz") as newer, gzip.open(log + ".2.gz") as older:
                self.assertEqual((newer.read(), older.read()),
                                 (RECORD + b"a second record\r\n" + name.encode(),
                                  RECORD + name.encode()), label)
        self.write_logs(names, b"")
        for name in names:
            os.truncate(os.path.join(self.data, name), 0)
        done = self.logrotate("--force", path)
        self.assertEqual(done.returncode, 0, label)
        self.assertEqual(sorted(os.listdir(self.data)),
                         sorted(n + suffix for n in names for suffix in ("", ".1.gz", ".2.gz")),
                         label + ": an empty log was rotated")
        for name in names:
            os.unlink(os.path.join(self.data, name))
        self.assertEqual(self.logrotate("--force", path).returncode, 0,
                         label + ": a missing log is an error")

    def test_the_shipped_rule(self):
        self.check_rule(shipped_rule(), "/etc/logrotate.d/tavi-on", ["ERROR.LOG", "TAVILEAG.LOG"])

    def test_the_sysop_guide_rule(self):
        self.check_rule(guide_rule("SYSOP.md", "ERROR.LOG"), "docs/SYSOP.md",
                        ["ERROR.LOG", "TAVILEAG.LOG"])

    def test_the_league_guide_rule_for_a_hub(self):
        self.check_rule(guide_rule("LEAGUE.md", "TAVILEAG.LOG"), "docs/LEAGUE.md",
                        ["TAVILEAG.LOG"])


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

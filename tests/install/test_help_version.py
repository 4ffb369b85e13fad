#!/usr/bin/python3
"""A lone --help, -h, /? or --version: usage or version on standard output, exit status
0, and not one file written (run in an empty directory, watched with strace). Any other
first argument of tavi-on stays the configuration path."""
import sys
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["TAVI_BUILD_DIR"]
VERSION = os.environ["TAVI_VERSION"]
# System calls that would write into a file or change a directory.
WRITING_CALL = re.compile(r"\b(creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|"
                          r"truncate|ftruncate|link|linkat|symlink|symlinkat)\(")
WRITING_OPEN = re.compile(r"\bopen(at)?\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)")

HELP_CASES = [
    # program, arguments, what standard output must hold
    ("tavi-on", ["--help"], r"^usage: tavi-on CONFIGURATION-FILE .*/DROP=PATH"),
    ("tavi-on", ["-h"], r"^usage: tavi-on CONFIGURATION-FILE"),
    ("tavi-on", ["/?"], r"^usage: tavi-on CONFIGURATION-FILE"),
    ("tavi-on", ["--version"], r"\Atavi-on \(TAVI-ON-GO\) %s\n\Z" % re.escape(VERSION)),
    ("qmaker", ["--help"], r"^usage: qmaker\n.*TAVIEVNT\.DAT"),
    ("qmaker", ["-h"], r"^usage: qmaker\n"),
    ("qmaker", ["/?"], r"^usage: qmaker\n"),
    ("qmaker", ["--version"], r"\Aqmaker \(TAVI-ON-GO\) %s\n\Z" % re.escape(VERSION)),
    ("tavi-league", ["--help"], r"^usage: tavi-league keygen FILE\n.*receive CONFIGURATION-FILE"),
    ("tavi-league", ["-h"], r"^usage: tavi-league keygen FILE\n"),
    ("tavi-league", ["/?"], r"^usage: tavi-league keygen FILE\n"),
    ("tavi-league", ["--version"], r"\Atavi-league \(TAVI-ON-GO\) %s\n\Z" % re.escape(VERSION)),
]


class HelpAndVersionTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="tavi-about-")
        self.empty = os.path.join(self.temp, "cwd")
        os.mkdir(self.empty)
        self.addCleanup(shutil.rmtree, self.temp)

    def run_program(self, program, args, **options):
        # Standard input is no terminal: qmaker would refuse to start (status 2) and
        # tavi-on would run headless, so only the answer itself can give status 0.
        return subprocess.run([os.path.join(BUILD, program)] + args, cwd=self.empty,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              **options)

    def test_a_lone_request_is_answered_on_standard_output(self):
        for program, args, expected in HELP_CASES:
            with self.subTest(program=program, args=args):
                done = self.run_program(program, args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stdout, re.compile(expected, re.DOTALL))
                self.assertEqual(done.stderr, "")
                self.assertEqual(os.listdir(self.empty), [])

    def test_a_lone_request_writes_no_file_anywhere(self):
        trace = os.path.join(self.temp, "trace")
        # LeakSanitizer cannot stop the world under ptrace; the case above keeps its check.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
        for program, args, _ in HELP_CASES:
            with self.subTest(program=program, args=args):
                done = subprocess.run(
                    ["strace", "-f", "-qq", "-o", trace, os.path.join(BUILD, program)] + args,
                    cwd=self.empty, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                    env=env)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(trace) as file:
                    calls = file.read().splitlines()
                writes = [c for c in calls if WRITING_CALL.search(c) or WRITING_OPEN.search(c)]
                self.assertEqual(writes, [])
                self.assertTrue(any(re.search(r"\bwrite\(1,", c) for c in calls), calls[-5:])

    def test_a_full_standard_output_is_a_failure(self):
        with open("/dev/full", "w") as full:
            for program in ("tavi-on", "qmaker", "tavi-league"):
                with self.subTest(program=program):
                    done = subprocess.run([os.path.join(BUILD, program), "--version"],
                                          cwd=self.empty, stdin=subprocess.DEVNULL,
                                          stdout=full, stderr=subprocess.PIPE)
                    self.assertEqual(done.returncode, 1)

    def test_tavi_league_without_a_command_gives_its_usage_and_status_2(self):
        # After the usage, one line says what was wrong with this call.
        for args, said in (([], "no command given"),
                           (["send"], "send takes one argument, the configuration file"),
                           (["sync", "x.cfg"], '"sync" is no command'),
                           (["--help", "x"], '"--help" is no command')):
            with self.subTest(args=args):
                done = self.run_program("tavi-league", args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertRegex(done.stderr, r"^usage: tavi-league keygen FILE\n")
                self.assertIn("\ntavi-league: " + said, done.stderr)
                self.assertEqual(os.listdir(self.empty), [])

    def test_with_other_arguments_the_first_is_the_configuration_path(self):
        for args in (["--help", "/FD"], ["--version", "--help"], ["-H"], ["--helpme"]):
            with self.subTest(args=args):
                for leftover in os.listdir(self.empty):
                    os.remove(os.path.join(self.empty, leftover))
                done = self.run_program("tavi-on", args, timeout=60)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertNotIn("usage", done.stdout)
                with open(os.path.join(self.empty, "ERROR.LOG"), newline="") as file:
                    record = file.read().split("\r\n")
                self.assertEqual(record[2:4], [" 53  - File not found.", args[0]])


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

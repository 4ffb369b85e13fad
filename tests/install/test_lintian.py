#!/usr/bin/python3
"""lintian finds no error and no warning in the package (informational notes may stay;
they are printed for whoever looks)."""
import sys
import os
import subprocess
import unittest

import package_files as pf


class LintianTest(unittest.TestCase):
    def test_no_error_and_no_warning(self):
        deb = pf.the_package()
        done = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", deb],
                              capture_output=True, text=True)
        print(done.stdout, end="")
        tags = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

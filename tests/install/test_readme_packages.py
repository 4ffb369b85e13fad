#!/usr/bin/python3
"""The README names the Debian packages scripts/setup.sh installs, all of them and no
other, so a sysop who installs by hand what the README lists has what the scripts need."""
import sys
import os
import re
import unittest

SOURCE = os.environ["TAVI_SOURCE_DIR"]


class ReadmePackagesTest(unittest.TestCase):
    def test_the_readme_lists_what_setup_installs(self):
        with open(os.path.join(SOURCE, "scripts/setup.sh"), encoding="utf-8") as f:
            setup = re.search(r"packages=\(([^)]*)\)", f.read())
        self.assertIsNotNone(setup, "no package list in scripts/setup.sh")
        installed = setup.group(1).split()
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = " ".join(f.read().split())
        listed = re.search(r"the list of `scripts/setup.sh`: (.*?)\.", readme)
        self.assertIsNotNone(listed, "the README does not give setup.sh's list")
        names = [name.strip() for name in re.split(r",|\band\b", listed.group(1))]
        self.assertEqual(sorted(n for n in names if n), sorted(installed))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

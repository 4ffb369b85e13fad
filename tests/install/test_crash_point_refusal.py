#!/usr/bin/python3
"""cpack refuses a build with crash points (a program built with them kills itself where
TAVI_CRASH_AT says): it fails with a message that says why and how to build a package,
and no package is left. scripts/test.sh's builds have crash points; a build without them
has nothing to refuse and skips, saying so."""
import sys
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import package_files as pf


class CrashPointRefusal(unittest.TestCase):
    def test_cpack_refuses_a_build_with_crash_points(self):
        if pf.cache_setting(pf.BUILD, "TAVI_CRASH_POINTS") != "ON":
            self.skipTest("this build has no crash points (TAVI_CRASH_POINTS=OFF): nothing to "
                          "refuse; scripts/test.sh's builds have them")
        out = tempfile.mkdtemp(prefix="tavi-refusal-")
        self.addCleanup(shutil.rmtree, out)
        done = subprocess.run(["cpack", "-G", "DEB", "--config",
                               os.path.join(pf.BUILD, "CPackConfig.cmake"), "-B", out],
                              capture_output=True, text=True, cwd=out)
        self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
        said = done.stdout + done.stderr
        self.assertIn("this build has crash points (TAVI_CRASH_POINTS=ON", said)
        self.assertIn("-DTAVI_CRASH_POINTS=OFF", said)
        self.assertEqual(glob.glob(os.path.join(out, "*.deb")), [])


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

#!/usr/bin/python3
"""Makes the package the other package tests check, as the sysop's guide says to: a build of
its own (TAVI_PACKAGE_DIR) configured without crash points, the two programs built, then
cpack -G DEB. The build has no tests and no benchmarks, so it takes a minute at most."""
import sys
import os
import shutil
import subprocess
import unittest

import package_files as pf


def jobs():
    """As many build jobs as this process may use cores, or TAVI_JOBS."""
    return os.environ.get("TAVI_JOBS") or str(len(os.sched_getaffinity(0)))


class PackageBuild(unittest.TestCase):
    def run_step(self, command, what):
        done = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, "%s failed:\n%s%s" % (what, done.stdout, done.stderr))
        return done

    def test_the_package_is_made(self):
        shutil.rmtree(pf.DEB_DIR, ignore_errors=True)
        self.run_step(["cmake", "-S", pf.SOURCE, "-B", pf.PACKAGE_BUILD, "-G", "Ninja",
                       "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVI_CRASH_POINTS=OFF",
                       "-DTAVI_TESTS=OFF", "-DTAVI_BENCH=OFF",
                       # the same key as the build under test, so their files agree
                       "-DTAVI_QUESTION_KEY=" + pf.cache_setting(pf.BUILD, "TAVI_QUESTION_KEY")],
                      "configuring the package build")
        self.run_step(["cmake", "--build", pf.PACKAGE_BUILD, "-j", jobs()],
                      "building the package build")
        self.run_step(["cpack", "-G", "DEB", "--config",
                       os.path.join(pf.PACKAGE_BUILD, "CPackConfig.cmake"), "-B", pf.DEB_DIR],
                      "cpack")
        self.assertTrue(pf.the_package().endswith("/tavi-on_%s_%s.deb" % (
            pf.VERSION, subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                       text=True, check=True).stdout.strip())))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

"""Checks shared by the install and package tests: a man page renders with man -l,
without groff warnings, and shows the version it was built with."""
import os
import subprocess

PAGES = {"tavi-on.6": "tavi-on - card game door", "qmaker.6": "qmaker - edit the bonus questions",
         "tavi-league.6": "tavi-league - the InterBBS league"}


def check_page(test, path, version):
    """Renders `path` with `man -l` at 80 columns and with groff's warnings on."""
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    shown = subprocess.run(["man", "-l", path], env=env, capture_output=True, text=True)
    test.assertEqual(shown.returncode, 0, shown.stderr)
    test.assertIn(PAGES[os.path.basename(path)], shown.stdout)
    test.assertIn("TAVI-ON-GO " + version, shown.stdout)
    widest = max(len(line) for line in shown.stdout.splitlines())
    test.assertLessEqual(widest, 80, "a line of %s is wider than the terminal" % path)
    warned = subprocess.run(["groff", "-t", "-man", "-ww", "-z", "-Tutf8", path],
                            capture_output=True, text=True)
    test.assertEqual((warned.returncode, warned.stderr), (0, ""), path)

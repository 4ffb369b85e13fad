"""Checks shared by the install and package tests: a man page (compressed, as installed)
renders with man -l, without groff warnings, and shows the version it was built with."""
import gzip
import os
import subprocess

PAGES = {"tavi-on.6": "tavi-on - card game door", "qmaker.6": "qmaker - edit the bonus questions",
         "tavi-league.6": "tavi-league - the InterBBS league"}


def check_page(test, path, version):
    """Renders `path` (a page.6.gz) with `man -l` at 80 columns and with groff's warnings
    on."""
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    shown = subprocess.run(["man", "-l", path], env=env, capture_output=True, text=True)
    test.assertEqual(shown.returncode, 0, shown.stderr)
    test.assertIn(PAGES[os.path.basename(path).removesuffix(".gz")], shown.stdout)
    test.assertIn("TAVI-ON-GO " + version, shown.stdout)
    # The footer carries the page's date.
    test.assertRegex(shown.stdout.rstrip().splitlines()[-1], r"\b\d{4}-\d\d-\d\d\b")
    widest = max(len(line) for line in shown.stdout.splitlines())
    test.assertLessEqual(widest, 80, "a line of %s is wider than the terminal" % path)
    with gzip.open(path, "rb") as page:
        source = page.read()
    warned = subprocess.run(["groff", "-t", "-man", "-ww", "-z", "-Tutf8"], input=source,
                            capture_output=True)
    warned.stderr = warned.stderr.decode(errors="replace")
    test.assertEqual((warned.returncode, warned.stderr), (0, ""), path)

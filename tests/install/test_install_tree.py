#!/usr/bin/python3
"""cmake --install lays out the programs (in games/, as Debian puts games), the man pages
and the documentation folder,
and the installed programs and samples work: the sample socket recipe runs the
installed door on a connection with the sample configuration and hint file."""
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

import man_pages

BUILD = os.environ["TAVI_BUILD_DIR"]
SOURCE = os.environ["TAVI_SOURCE_DIR"]
VERSION = os.environ["TAVI_VERSION"]
DOC = "share/doc/tavi-on"
# What only the package holds (the data directory, the log rotation rule) is not here:
# those paths are outside the prefix.
EXPECTED = {
    "games/tavi-on", "games/qmaker", "games/tavi-league",
    "share/man/man6/tavi-on.6.gz", "share/man/man6/qmaker.6.gz",
    "share/man/man6/tavi-league.6.gz",
    DOC + "/README.md", DOC + "/SYSOP.md", DOC + "/LEAGUE.md", DOC + "/copyright", DOC + "/changelog.gz",
    DOC + "/samples/tavi.cfg", DOC + "/samples/StatHint.txt",
    DOC + "/samples/launch-recipes.txt", DOC + "/samples/door32-socket.sh",
}
EXECUTABLE = {"games/tavi-on", "games/qmaker", "games/tavi-league", DOC + "/samples/door32-socket.sh"}
DOOR_TIMEOUT = 60  # seconds; a guard against a hang, never a pace the door must keep


class InstallTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="tavi-install-")
        cls.prefix = os.path.join(cls.temp, "prefix")
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.temp)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_the_tree_holds_the_programs_pages_and_documents(self):
        found = set()
        for folder, _, files in os.walk(self.prefix):
            found.update(os.path.relpath(os.path.join(folder, f), self.prefix) for f in files)
        self.assertEqual(found, EXPECTED)
        for relative in EXPECTED:
            self.assertEqual(os.access(self.path(relative), os.X_OK), relative in EXECUTABLE,
                             relative)
        for source, installed in (("README.md", "README.md"), ("docs/SYSOP.md", "SYSOP.md"),
                                  ("docs/LEAGUE.md", "LEAGUE.md")):
            with open(os.path.join(SOURCE, source), "rb") as a, \
                    open(self.path(DOC + "/" + installed), "rb") as b:
                self.assertEqual(a.read(), b.read(), installed)

    def test_the_installed_programs_tell_the_build_version(self):
        for program in ("tavi-on", "qmaker", "tavi-league"):
            done = subprocess.run([self.path("games/" + program), "--version"],
                                  capture_output=True, text=True, cwd=self.temp)
            self.assertEqual((done.returncode, done.stdout),
                             (0, "%s (TAVI-ON-GO) %s\n" % (program, VERSION)))

    def test_the_man_pages_render(self):
        for page in man_pages.PAGES:
            man_pages.check_page(self, self.path("share/man/man6/%s.gz" % page), VERSION)

    def test_the_socket_recipe_runs_the_door_with_the_sample_files(self):
        # The sample configuration's line 7 names a drop file that does not exist here:
        # the game starts only because the recipe's /DROP= takes its place.
        work = tempfile.mkdtemp(dir=self.temp)
        data, scratch = os.path.join(work, "data"), os.path.join(work, "tmp")
        os.mkdir(data)
        os.mkdir(scratch)
        for name in ("tavi.cfg", "StatHint.txt"):
            shutil.copy(self.path(DOC + "/samples/" + name), data)
        ours, theirs = socket.socketpair()
        env = dict(os.environ, TAVI_DATA=data, TAVI_DOOR=self.path("games/tavi-on"),
                   TAVI_CALLER="Sample Caller", TMPDIR=scratch)
        # Started with the umask tcpserver and inetd hand over: the recipe sets its own.
        recipe = subprocess.Popen([self.path(DOC + "/samples/door32-socket.sh")],
                                  stdin=theirs, stdout=theirs, stderr=subprocess.PIPE,
                                  env=env, preexec_fn=lambda: os.umask(0o022))
        theirs.close()
        ours.settimeout(DOOR_TIMEOUT)
        received = b""
        try:
            while b"PRESS ANY KEY" not in received:
                chunk = ours.recv(4096)
                if not chunk:
                    break
                received += chunk
        finally:
            ours.close()  # the caller hangs up
            _, errors = recipe.communicate(timeout=DOOR_TIMEOUT)
        self.assertIn(b"PRESS ANY KEY", received, "the title screen never reached the caller")
        self.assertEqual(recipe.returncode, 0, errors.decode(errors="replace"))
        self.assertFalse(os.path.exists(os.path.join(data, "ERROR.LOG")),
                         "the sample configuration or hint file was refused")
        self.assertEqual(os.listdir(scratch), [], "the recipe left its drop file behind")
        # Every file the call made in the shared data directory stays group-writable, so
        # the other nodes' users can use it.
        made = sorted(set(os.listdir(data)) - {"tavi.cfg", "StatHint.txt"})
        self.assertTrue(made, "the call made no file in the data directory")
        for name in made:
            mode = os.stat(os.path.join(data, name)).st_mode
            self.assertTrue(mode & stat.S_IWGRP, "%s is %o" % (name, mode & 0o777))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

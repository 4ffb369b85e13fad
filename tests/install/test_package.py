#!/usr/bin/python3
"""cpack -G DEB makes a Debian package of both programs; unpacked without root
(dpkg-deb -x), its tavi-on and qmaker run and its man pages render."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import man_pages

BUILD = os.environ["TAVI_BUILD_DIR"]
VERSION = os.environ["TAVI_VERSION"]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Its own output folder, so that a parallel run in the same build is not touched.
        cls.temp = tempfile.mkdtemp(prefix="tavi-package-")
        made = subprocess.run(["cpack", "-G", "DEB", "--config",
                               os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.temp],
                              capture_output=True, text=True, cwd=cls.temp)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        debs = glob.glob(os.path.join(cls.temp, "*.deb"))
        if len(debs) != 1:
            raise AssertionError("cpack made %r" % debs)
        cls.deb = debs[0]
        cls.root = os.path.join(cls.temp, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.temp)

    def test_the_control_fields(self):
        self.assertEqual(field(self.deb, "Package"), "tavi-on")
        self.assertEqual(field(self.deb, "Version"), VERSION)
        self.assertEqual(field(self.deb, "Section"), "games")
        self.assertRegex(field(self.deb, "Maintainer"), r"^\S.* <[^<>@\s]+@[^<>@\s]+>$")
        # Found by dpkg-shlibdeps from the programs' own libraries.
        depends = [part.split()[0] for part in field(self.deb, "Depends").split(", ")]
        for library in ("libc6", "libstdc++6", "libncursesw6", "libasound2", "libsodium23"):
            self.assertIn(library, depends)

    def test_the_unpacked_programs_run(self):
        for program in ("tavi-on", "qmaker", "tavi-league"):
            done = subprocess.run([os.path.join(self.root, "usr/bin", program), "--version"],
                                  capture_output=True, text=True, cwd=self.temp)
            self.assertEqual((done.returncode, done.stdout),
                             (0, "%s (TAVI-ON-GO) %s\n" % (program, VERSION)))

    def test_the_unpacked_man_pages_render(self):
        for page in man_pages.PAGES:
            man_pages.check_page(self, os.path.join(self.root, "usr/share/man/man6", page),
                                 VERSION)

    def test_the_documentation_folder(self):
        docs = os.path.join(self.root, "usr/share/doc/tavi-on")
        self.assertTrue(os.path.isfile(os.path.join(docs, "README.md")))
        self.assertEqual(sorted(os.listdir(os.path.join(docs, "samples"))),
                         ["StatHint.txt", "door32-socket.sh", "launch-recipes.txt", "tavi.cfg"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

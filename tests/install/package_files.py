"""What the package tests share: the package that install.package_build made (in a build
of its own, TAVI_PACKAGE_DIR, without crash points, as the sysop's guide builds one), unpacked
without root, and the build's cache settings."""
import glob
import os
import shutil
import subprocess
import tempfile

BUILD = os.environ["TAVI_BUILD_DIR"]
SOURCE = os.environ["TAVI_SOURCE_DIR"]
VERSION = os.environ["TAVI_VERSION"]
PACKAGE_BUILD = os.environ["TAVI_PACKAGE_DIR"]
DEB_DIR = os.path.join(PACKAGE_BUILD, "deb")


def cache_setting(build, name):
    """A value of a build's CMakeCache.txt, or None."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def the_package():
    """The one .deb of the package build; fails when there is none (the fixture failed)."""
    debs = glob.glob(os.path.join(DEB_DIR, "*.deb"))
    if len(debs) != 1:
        raise AssertionError("install.package_build left %r in %s" % (debs, DEB_DIR))
    return debs[0]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


class Unpacked:
    """The package's files (dpkg-deb -x) and its control files (dpkg-deb -e) in a
    temporary folder, for the life of the object."""

    def __init__(self, deb):
        self.temp = tempfile.mkdtemp(prefix="tavi-package-")
        self.root = os.path.join(self.temp, "root")
        self.control = os.path.join(self.temp, "control")
        subprocess.run(["dpkg-deb", "-x", deb, self.root], check=True)
        subprocess.run(["dpkg-deb", "-e", deb, self.control], check=True)

    def path(self, relative):
        return os.path.join(self.root, relative.lstrip("/"))

    def remove(self):
        shutil.rmtree(self.temp)

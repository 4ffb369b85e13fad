#!/usr/bin/python3
"""The programs are hardened the way Debian hardens its packages, checked on the built
binaries with readelf: position-independent (ELF type DYN, FLAGS_1 PIE), full RELRO (a
GNU_RELRO segment and BIND_NOW), a non-executable stack, the stack protector
(__stack_chk_fail) and fortified functions (*_chk) in use. What leaves no mark in the
binary is checked in the compile commands: every hardening flag that
`DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives, stack-clash protection
and, on x86-64, control-flow protection. Both the package's programs and this build's
are checked (a sanitizer build is not hardened, and skips its own)."""
import sys
import json
import os
import platform
import re
import subprocess
import unittest

import package_files as pf

PROGRAMS = ("tavi-on", "qmaker")


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], capture_output=True, text=True,
                          check=True).stdout


def dpkg_buildflags(name):
    env = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")
    return subprocess.run(["dpkg-buildflags", "--get", name], capture_output=True, text=True,
                          check=True, env=env).stdout.split()


def hardening_flags():
    """The compile flags of dpkg-buildflags that harden (not -g, -O2 or the file-prefix
    map), and the two dpkg 1.22 adds."""
    flags = [f for f in dpkg_buildflags("CXXFLAGS") + dpkg_buildflags("CPPFLAGS")
             if f.startswith(("-fstack-protector", "-Wformat", "-Werror=format", "-D_FORTIFY"))]
    flags.append("-fstack-clash-protection")
    if platform.machine() == "x86_64":
        flags.append("-fcf-protection")
    return flags


class HardeningCheck:
    """The checks on one build's programs; `programs` maps a name to its path."""

    def check_binary(self, path, fortified=True):
        header = readelf("-h", path)
        self.assertRegex(header, r"Type:\s+DYN ", path + ": not position-independent")
        dynamic = readelf("-d", path)
        self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bPIE\b", path)
        self.assertRegex(dynamic, r"\(FLAGS\)\s+.*\bBIND_NOW\b", path + ": no BIND_NOW")
        self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bNOW\b", path)
        segments = readelf("-l", path)
        self.assertIn("GNU_RELRO", segments, path + ": no RELRO segment")
        stack = re.search(r"GNU_STACK(\s+\S+){5}\s+(\S+)", segments)
        self.assertIsNotNone(stack, path)
        self.assertNotIn("E", stack.group(2), path + ": an executable stack")
        symbols = readelf("--dyn-syms", path)
        self.assertIn("__stack_chk_fail", symbols, path + ": no stack protector")
        if fortified:
            self.assertRegex(symbols, r"\b__\w+_chk\b", path + ": no fortified function")

    def check_compile_commands(self, build):
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        door = [c for c in commands if "/door/" in c["file"] or "/game/" in c["file"]]
        self.assertTrue(door, "no compile command of the door")
        for command in door:
            words = command["command"].split()
            for flag in hardening_flags():
                self.assertIn(flag, words, "%s compiled without %s" % (command["file"], flag))
        with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
            ninja = f.read()
        link = re.search(r"build tavi-on: CXX_EXECUTABLE_LINKER.*?\n((?:  .*\n)+)", ninja)
        self.assertIsNotNone(link, "no link step of tavi-on in build.ninja")
        linked = link.group(1)
        for flag in dpkg_buildflags("LDFLAGS"):
            self.assertIn(flag, linked, "tavi-on linked without " + flag)


class PackageHardeningTest(HardeningCheck, unittest.TestCase):
    def test_the_package_programs(self):
        unpacked = pf.Unpacked(pf.the_package())
        self.addCleanup(unpacked.remove)
        for program in PROGRAMS:
            self.check_binary(unpacked.path("/usr/games/" + program))

    def test_the_package_build_flags(self):
        self.check_compile_commands(pf.PACKAGE_BUILD)


class BuildHardeningTest(HardeningCheck, unittest.TestCase):
    def test_this_build_programs(self):
        if pf.cache_setting(pf.BUILD, "TAVI_SANITIZE") == "ON":
            self.skipTest("a sanitizer build is not hardened (cmake/Hardening.cmake)")
        build_type = pf.cache_setting(pf.BUILD, "CMAKE_BUILD_TYPE")
        for program in PROGRAMS:
            # _FORTIFY_SOURCE needs optimisation: a Debug build has no fortified calls.
            self.check_binary(os.path.join(pf.BUILD, program), fortified=build_type != "Debug")


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

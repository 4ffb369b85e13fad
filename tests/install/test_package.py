#!/usr/bin/python3
"""The Debian package (made by install.package_build): its control fields, its files
where Debian's policy puts them (programs in /usr/games, man pages compressed, copyright
and changelog, the data directory, the log rotation rule as a conffile), the unpacked
programs run and their man pages render; and installed with dpkg in a private mount
namespace (the machine's own /usr, /etc and /var are overlays there, so nothing of the
install is left), it makes the nodes' group and the setgid data directory."""
import sys
import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

import man_pages
import package_files as pf

# Every file and folder of the package, without the leading ".".
LAYOUT = {
    "/etc", "/etc/logrotate.d", "/etc/logrotate.d/tavi-on",
    "/usr", "/usr/games", "/usr/games/tavi-on", "/usr/games/qmaker", "/usr/games/tavi-league",
    "/usr/share", "/usr/share/doc", "/usr/share/doc/tavi-on",
    "/usr/share/doc/tavi-on/README.md", "/usr/share/doc/tavi-on/SYSOP.md",
    "/usr/share/doc/tavi-on/LEAGUE.md", "/usr/share/doc/tavi-on/copyright",
    "/usr/share/doc/tavi-on/changelog.gz", "/usr/share/doc/tavi-on/samples",
    "/usr/share/doc/tavi-on/samples/StatHint.txt",
    "/usr/share/doc/tavi-on/samples/door32-socket.sh",
    "/usr/share/doc/tavi-on/samples/launch-recipes.txt",
    "/usr/share/doc/tavi-on/samples/tavi.cfg",
    "/usr/share/man", "/usr/share/man/man6", "/usr/share/man/man6/tavi-on.6.gz",
    "/usr/share/man/man6/qmaker.6.gz", "/usr/share/man/man6/tavi-league.6.gz",
    "/var", "/var/games", "/var/games/tavi-on",
}

# Run by sh inside `unshare -m`: /usr, /etc and /var become overlays whose changes land in
# $1, the package is installed, and what the test looks at is printed as name=value.
INSTALL_SCRIPT = r"""
set -e
scratch=$1 deb=$2
mount --make-rprivate /
for top in usr etc var; do
  mkdir -p "$scratch/upper/$top" "$scratch/work/$top"
  mount -t overlay overlay \
    -o "lowerdir=/$top,upperdir=$scratch/upper/$top,workdir=$scratch/work/$top" "/$top"
done
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1
echo "directory=$(stat -c '%U:%G %a' /var/games/tavi-on)"
echo "group=$(getent group tavi-on | cut -d: -f1)"
echo "conffiles=$(dpkg-query -W -f='${Conffiles}' tavi-on | awk '{print $1}' | tr '\n' ' ')"
echo "version=$(/usr/games/tavi-on --version)"
printf 'a record\r\n' >/var/games/tavi-on/ERROR.LOG
if logrotate -d -s "$scratch/state" /etc/logrotate.d/tavi-on >"$scratch/debug.log" 2>&1; then
  echo "debug=ok"
else
  echo "debug=failed"
fi
echo "debug_errors=$(grep -c '^error:' "$scratch/debug.log" || true)"
logrotate --force -s "$scratch/state" /etc/logrotate.d/tavi-on
echo "rotated=$(ls /var/games/tavi-on | tr '\n' ' ')"
dpkg -i "$deb" >>"$scratch/dpkg.log" 2>&1  # again, as an upgrade: nothing breaks
echo "again=$(stat -c '%U:%G %a' /var/games/tavi-on)"
"""


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = pf.the_package()
        cls.unpacked = pf.Unpacked(cls.deb)

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.remove()

    def test_the_control_fields(self):
        self.assertEqual(pf.field(self.deb, "Package"), "tavi-on")
        self.assertEqual(pf.field(self.deb, "Version"), pf.VERSION)
        self.assertEqual(pf.field(self.deb, "Section"), "games")
        self.assertRegex(pf.field(self.deb, "Maintainer"), r"^\S.* <[^<>@\s]+@[^<>@\s]+>$")
        # Found by dpkg-shlibdeps from the programs' own libraries, and the postinst's
        # addgroup.
        depends = [part.split()[0] for part in pf.field(self.deb, "Depends").split(", ")]
        for package in ("libc6", "libstdc++6", "libncursesw6", "libasound2", "libsodium23",
                        "adduser"):
            self.assertIn(package, depends)
        # The league's mailer, which the league guide sets up, and the league's program in
        # the description of what the package holds.
        self.assertEqual(pf.field(self.deb, "Suggests"), "binkd")
        self.assertIn("tavi-league", pf.field(self.deb, "Description"))

    def test_the_files_are_where_debian_puts_them(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        found = {line.split()[-1].lstrip(".").rstrip("/") for line in listing}
        found.discard("")
        self.assertEqual(found, LAYOUT)
        for line in listing:
            self.assertIn(" root/root ", line)

    def test_the_unpacked_programs_run(self):
        for program in ("tavi-on", "qmaker", "tavi-league"):
            done = subprocess.run([self.unpacked.path("/usr/games/" + program), "--version"],
                                  capture_output=True, text=True, cwd=self.unpacked.temp)
            self.assertEqual((done.returncode, done.stdout),
                             (0, "%s (TAVI-ON-GO) %s\n" % (program, pf.VERSION)))

    def test_the_man_pages_are_compressed_and_render(self):
        for page in man_pages.PAGES:
            path = self.unpacked.path("/usr/share/man/man6/%s.gz" % page)
            with open(path, "rb") as compressed:
                header = compressed.read(10)
            # gzip -9n: no name and no time stamp in the header, best compression.
            self.assertEqual(header[:3], b"\x1f\x8b\x08")
            self.assertEqual(header[3] & 0x08, 0, "a file name in " + page)
            self.assertEqual(header[4:8], b"\0\0\0\0", "a time stamp in " + page)
            man_pages.check_page(self, path, pf.VERSION)

    def test_the_copyright_and_the_changelog(self):
        with open(self.unpacked.path("/usr/share/doc/tavi-on/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"\nFiles: \*\nCopyright: \d{4} .+\nLicense: \S+\n")
        with gzip.open(self.unpacked.path("/usr/share/doc/tavi-on/changelog.gz"), "rt") as f:
            changelog = f.read()
        self.assertTrue(changelog.startswith("tavi-on (%s) unstable; urgency=medium\n"
                                             % pf.VERSION), changelog)
        self.assertRegex(changelog, r"\n -- .+ <.+>  \w{3}, \d\d \w{3} \d{4} [\d:]{8} \+0000\n$")

    def test_the_log_rotation_rule_is_a_conffile(self):
        with open(os.path.join(self.unpacked.control, "conffiles"), encoding="ascii") as f:
            self.assertEqual(f.read().split(), ["/etc/logrotate.d/tavi-on"])
        with open(self.unpacked.path("/etc/logrotate.d/tavi-on"), "rb") as shipped, \
                open(os.path.join(pf.SOURCE, "cmake/debian/logrotate"), "rb") as source:
            self.assertEqual(shipped.read(), source.read())

    def test_the_documentation_folder(self):
        docs = self.unpacked.path("/usr/share/doc/tavi-on")
        for shipped_name, source_name in (("README.md", "README.md"), ("SYSOP.md", "docs/SYSOP.md"),
                                          ("LEAGUE.md", "docs/LEAGUE.md")):
            with open(os.path.join(docs, shipped_name), "rb") as shipped, \
                    open(os.path.join(pf.SOURCE, source_name), "rb") as source:
                self.assertEqual(shipped.read(), source.read(), shipped_name)
        self.assertEqual(sorted(os.listdir(os.path.join(docs, "samples"))),
                         ["StatHint.txt", "door32-socket.sh", "launch-recipes.txt", "tavi.cfg"])

    def test_installed_it_makes_the_group_and_the_setgid_data_directory(self):
        scratch = tempfile.mkdtemp(prefix="tavi-dpkg-")
        self.addCleanup(shutil.rmtree, scratch, True)
        probe = subprocess.run(["unshare", "-m", "sh", "-c",
                                "mount --make-rprivate / && mount -t tmpfs none /mnt"],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest("no private mount namespace with its own mounts here (%s): the "
                          "package is not installed" % probe.stderr.strip())
        before = os.path.lexists("/var/games/tavi-on"), os.path.lexists("/usr/games/tavi-on")
        done = subprocess.run(["unshare", "-m", "sh", "-c", INSTALL_SCRIPT, "install",
                               scratch, self.deb], capture_output=True, text=True)
        log = ""
        if os.path.exists(os.path.join(scratch, "dpkg.log")):
            with open(os.path.join(scratch, "dpkg.log")) as f:
                log = f.read()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr + log)
        facts = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
        self.assertEqual(facts["directory"], "root:tavi-on 2775")
        self.assertEqual(facts["group"], "tavi-on")
        self.assertEqual(facts["conffiles"].split(), ["/etc/logrotate.d/tavi-on"])
        self.assertEqual(facts["version"], "tavi-on (TAVI-ON-GO) %s" % pf.VERSION)
        # The installed rule, verbatim, at its own path and with its own group.
        with open(os.path.join(scratch, "debug.log")) as f:
            debug = f.read()
        self.assertEqual((facts["debug"], facts["debug_errors"]), ("ok", "0"), debug)
        self.assertEqual(facts["rotated"].split(), ["ERROR.LOG.1.gz"])
        self.assertEqual(facts["again"], "root:tavi-on 2775")
        # The machine itself is as it was.
        self.assertEqual((os.path.lexists("/var/games/tavi-on"),
                          os.path.lexists("/usr/games/tavi-on")), before)


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

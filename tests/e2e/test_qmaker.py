#!/usr/bin/python3
"""qmaker at a real terminal: each case starts build/qmaker in a private tmux server
(80x25) in a fresh directory, types at it, reads the pane and checks TAVIEVNT.DAT.

The question file is checked independently of the program: this script scrambles and
unscrambles lines itself with the key of the build (TAVI_QUESTION_KEY in CMakeCache.txt).
"""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import support  # noqa: E402

QMAKER = support.program("qmaker")
FILE_NAME = "TAVIEVNT.DAT"


scramble = support.scramble


def stored_file(plain_lines):
    return b"".join(scramble(line.encode("ascii")) + b"\r\n" for line in plain_lines)


def plain_lines(data: bytes):
    assert data == b"" or data.endswith(b"\r\n"), data
    return [scramble(line).decode("ascii") for line in data.split(b"\r\n")[:-1]]


THREE_QUESTIONS = [
    "Capital of France?", "", "", "Answer: ", "Paris", " 5",
    "Largest planet?", "", "", "Answer: ", "Jupiter", " 8",
    "Who painted the", "Mona Lisa?", "", "Painter: ", "Leonardo", " 7",
]


class Session:
    """qmaker in a tmux pane of its own; the exit status lands in a file."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.socket = "qmaker-e2e-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.status_file = os.path.join(workdir, ".status")
        if os.path.exists(self.status_file):
            os.remove(self.status_file)
        command = "%s; echo $? > %s" % (QMAKER, self.status_file)
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-c", workdir, "sh", "-c", command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=True, capture_output=True, text=True).stdout

    def type(self, text):
        if text:
            self.tmux("send-keys", "-t", "0", "-l", text)

    def key(self, *names):
        self.tmux("send-keys", "-t", "0", *names)

    def answer(self, text):
        self.type(text)
        self.key("Enter")

    def screen(self):
        lines = self.tmux("capture-pane", "-p", "-t", "0").split("\n")
        return (lines + [""] * 25)[:25]

    def row(self, number):
        return self.screen()[number - 1].rstrip()

    def wait_for(self, text, timeout=support.STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if any(text in line for line in screen):
                return screen
            time.sleep(0.05)
        raise AssertionError("never shown: %r\n%s" % (text, "\n".join(self.screen())))

    def wait_for_row(self, number, text, timeout=support.STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.row(number) == text:
                return
            time.sleep(0.05)
        raise AssertionError("row %d is %r, not %r" % (number, self.row(number), text))

    def exit_status(self, timeout=support.STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as status:
                    text = status.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError("qmaker did not end\n" + "\n".join(self.screen()))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


class QmakerTest(support.DataDirectoryTestCase):
    WORKDIR_PREFIX = "qmaker-e2e-"

    def path(self):
        return os.path.join(self.workdir, FILE_NAME)

    def write_file(self, data: bytes):
        with open(self.path(), "wb") as file:
            file.write(data)

    def read_file(self):
        with open(self.path(), "rb") as file:
            return file.read()

    def start(self):
        session = Session(self.workdir)
        self.callers.append(session)
        session.wait_for("EDIT EVENTS IN TAVI-ON-GO!")
        return session

    def at_menu(self, session):
        session.wait_for_row(9, "Add or Delete <A/D>?")

    def add_question(self, session, entries, confirm="Y"):
        session.answer("A")
        session.wait_for("The question/event must fit in the blocks below:")
        for entry in entries:
            session.answer(entry)
        session.wait_for("All correct? <Y> (Or Q to quit..)?")
        session.answer(confirm)

    def test_adding_into_a_missing_file_with_the_entry_rules(self):
        session = self.start()
        session.wait_for_row(10, "         The File <TAVIEVNT.DAT> is missing; start new one?")
        self.assertFalse(os.path.exists(self.path()))
        session.key("Enter")
        self.at_menu(session)
        session.answer("a")
        session.wait_for("<press enter>")

        # Thirty characters hold twenty-eight: the first 27 and the 30th.
        session.type("abcdefghijklmnopqrstuvwxyz0123")
        session.wait_for_row(13, "abcdefghijklmnopqrstuvwxyz03" + " " * 5 + "<press enter>")
        session.key("BSpace", "BSpace")
        # Cursor and function keys, and Alt with a key, are ignored.
        session.key("Up", "F5", "Left", "C-Right", "M-x", "F12")
        session.type("!")  # the 31st key: replaces the 28th again
        session.wait_for_row(13, "abcdefghijklmnopqrstuvwxyz0!" + " " * 5 + "<press enter>")
        session.key("BSpace", "BSpace")
        session.wait_for_row(13, "abcdefghijklmnopqrstuvwxyz0" + " " * 6 + "<press enter>")
        session.key("Enter")
        for entry in ["line two", "", "Answer:"]:
            session.answer(entry)
        session.wait_for("Type the correct answer:")
        session.answer("forty two")
        session.wait_for("How many seconds shall the player have to answer (min 1 / max 10)?")
        session.answer("2.5")
        session.wait_for("All correct? <Y> (Or Q to quit..)?")
        self.assertFalse(os.path.exists(self.path()))
        session.answer("y")
        self.at_menu(session)
        self.assertEqual(session.row(10), "")  # the file exists now
        session.answer("q")
        self.assertEqual(session.exit_status(), 0)
        self.assertEqual(plain_lines(self.read_file()),
                         ["abcdefghijklmnopqrstuvwxyz0", "line two", "", "Answer:", "forty two",
                          " 2.5"])

    def test_seconds_are_held_to_one_to_ten(self):
        self.write_file(b"")
        session = self.start()
        cases = [("0", " 1"), ("soon", " 1"), ("25", " 10"), ("2.5", " 2.5")]
        for typed, _ in cases:
            self.at_menu(session)
            self.add_question(session, ["Q", "", "", "", "A", typed])
        self.at_menu(session)
        session.answer("Q")
        self.assertEqual(session.exit_status(), 0)
        lines = plain_lines(self.read_file())
        self.assertEqual(len(lines), 24)
        self.assertEqual([lines[6 * i + 5] for i in range(4)], [stored for _, stored in cases])

    def test_deleting_by_a_keyword_in_the_seconds_line_of_the_third_question(self):
        self.write_file(stored_file(THREE_QUESTIONS))
        session = self.start()
        self.at_menu(session)
        session.answer("Delete")
        session.wait_for("What is a keyword in the question or answer you want to delete?")
        session.answer("7")
        session.wait_for("Do you want to delete this question?")
        self.assertEqual([session.row(r) for r in range(14, 20)],
                         [line.rstrip() for line in THREE_QUESTIONS[12:18]])
        session.answer("Y")
        self.at_menu(session)
        session.answer("q")
        self.assertEqual(session.exit_status(), 0)
        self.assertEqual(self.read_file(), stored_file(THREE_QUESTIONS[:12]))

    def test_declining_every_match_of_a_keyword_in_two_lines(self):
        spelling = ["Spell banana", "", "", "Word: ", "banana", " 5"]
        original = stored_file(THREE_QUESTIONS[:6] + spelling + THREE_QUESTIONS[6:])
        self.write_file(original)
        session = self.start()
        self.at_menu(session)
        session.answer("d")
        session.wait_for("you want to delete?")
        session.answer("BANANA")
        session.wait_for("Do you want to delete this question?")
        session.answer("n")
        session.wait_for_row(25, "Do you want to delete this question?")  # offered again
        session.answer("no")
        session.wait_for("Press any key...")
        screen = [line.rstrip() for line in session.screen()]
        self.assertEqual(screen[21:25], ["", "That keyword is not found.", "", "Press any key..."])
        self.assertEqual(screen[13], "Spell banana")
        session.key("Enter")
        self.at_menu(session)
        session.answer("q")
        self.assertEqual(session.exit_status(), 0)
        self.assertEqual(self.read_file(), original)

    def test_deleting_the_only_question_leaves_an_empty_file(self):
        self.write_file(stored_file(THREE_QUESTIONS[:6]))
        session = self.start()
        self.at_menu(session)
        session.answer("D")
        session.wait_for("you want to delete?")
        session.answer("paris")
        session.wait_for("Do you want to delete this question?")
        session.answer("yes")
        self.at_menu(session)
        session.answer("")  # an empty menu answer ends the program
        self.assertEqual(session.exit_status(), 0)
        self.assertEqual(self.read_file(), b"")

    def test_toggling_twice_gives_the_file_back_byte_for_byte(self):
        original = stored_file(THREE_QUESTIONS)
        self.write_file(original)
        for expected in ["".join(line + "\r\n" for line in THREE_QUESTIONS).encode(), original]:
            session = self.start()
            self.at_menu(session)
            session.answer("ZumBa")
            self.assertEqual(session.exit_status(), 0)
            self.assertEqual(self.read_file(), expected)
            session.close()

    def test_escape_in_an_entry_ends_without_saving(self):
        original = stored_file(THREE_QUESTIONS)
        self.write_file(original)
        session = self.start()
        self.at_menu(session)
        session.answer("A")
        session.answer("never saved")
        session.type("half")
        session.wait_for("half")
        session.key("Escape")
        self.assertEqual(session.exit_status(), 0)
        self.assertEqual(self.read_file(), original)

    def test_without_a_terminal_it_says_so_and_fails(self):
        result = subprocess.run([QMAKER], cwd=self.workdir, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=support.STEP_TIMEOUT)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"terminal", result.stderr)
        self.assertFalse(os.path.exists(self.path()))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

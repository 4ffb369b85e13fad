#!/usr/bin/python3
"""The standings pages in a real browser: Debian's chromium, headless, reads TAVI-ON.HTM
and the hub's and the board's TAVILEAG.HTM of a real game and league round
(web_pages.py) from file:// addresses and prints its document (--dump-dom). Its DOM must
hold the rows of the JSON beside each page (players, ranks, scores, board names), the
caller's name `<B>X</B> & 'CO'` and the board's `<I>Moon</I> & 'Café'` as text in their
cells, and no element the pages are not made of (a name that became markup would be one).

The browser must fetch nothing: it runs in a network namespace of its own where one can
be made (unshare -n, or -rn without root), and its net log must show no request made by
a page. That check is tried first on a page with an image on 127.0.0.1, which it must
report (the request fails at once: nothing listens on port 1, or the namespace has no
network at all).

Where no browser can start (none installed, or it fails on a page of one paragraph) the
script exits 77, which ctest reports as a skipped test.
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import support  # noqa: E402
import web_pages as web  # noqa: E402

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
BROWSER_DEADLINE = 120.0  # seconds for one run of the browser: only a hang trips it
SKIPPED_STATUS = 77
PROBE_PAGE = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>probe</title>'
              '</head><body><p>probe &amp; page</p></body></html>\n')
FETCHING_PAGE = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>fetch</title>'
                 '</head><body><img src="http://127.0.0.1:1/fetched.png" alt=""></body></html>\n')


def namespace_prefix():
    """A network namespace of the browser's own: as root, else in a user namespace; none
    where neither may be made."""
    for prefix in (["unshare", "-n"], ["unshare", "-rn"]):
        try:
            if subprocess.run(prefix + ["true"], capture_output=True, timeout=30).returncode == 0:
                return prefix
        except (OSError, subprocess.TimeoutExpired):
            pass
    return []


class Browser:
    def __init__(self, temp):
        self.temp = temp
        self.prefix = namespace_prefix()
        self.runs = 0

    def dump_dom(self, path):
        """The document chromium made of `path` and the page requests of its net log."""
        self.runs += 1
        profile = os.path.join(self.temp, "profile%d" % self.runs)
        netlog = os.path.join(self.temp, "netlog%d.json" % self.runs)
        argv = self.prefix + [
            CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--user-data-dir=" + profile, "--log-net-log=" + netlog,
            "--dump-dom", "file://" + os.path.abspath(path)]
        done = subprocess.run(argv, capture_output=True, timeout=BROWSER_DEADLINE,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise RuntimeError("chromium ended with %d: %s" % (
                done.returncode, done.stderr.decode("utf-8", "replace")[-2000:]))
        return done.stdout.decode("utf-8"), page_requests(netlog)


def page_requests(netlog):
    """The addresses a page asked for, from chromium's net log: the jobs of requests with
    an initiator (the browser's own requests have none: "not an origin")."""
    with open(netlog, encoding="utf-8") as file:
        log = json.load(file)
    start_job = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    return [event["params"]["url"] for event in log["events"]
            if event["type"] == start_job and "url" in event.get("params", {})
            and event["params"].get("initiator") != "not an origin"]


class Dom(html.parser.HTMLParser):
    """The rows of cell texts, the <dd> texts and the element names of a document."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.rows, self.facts, self.elements = [], [], set()
        self._cell = self._dd = None
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.elements.add(tag)
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self._cell = ""
        elif tag == "dd":
            self._dd = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self.rows[-1].append(self._cell)
            self._cell = None
        elif tag == "dd" and self._dd is not None:
            self.facts.append(self._dd)
            self._dd = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        if self._dd is not None:
            self._dd += data


def browser_problem():
    """Why no browser can be used here (None when one reads the probe page)."""
    if not os.path.exists(CHROMIUM):
        return "chromium is not installed (scripts/setup.sh installs it)"
    temp = tempfile.mkdtemp(prefix="tavi-browser-probe-")
    try:
        probe = os.path.join(temp, "probe.htm")
        with open(probe, "w", encoding="utf-8") as file:
            file.write(PROBE_PAGE)
        dom, _ = Browser(temp).dump_dom(probe)
        if "<p>probe &amp; page</p>" not in dom:
            return "chromium gave no document of a one-paragraph page: %r" % dom[:500]
        return None
    except (OSError, RuntimeError, subprocess.TimeoutExpired, ValueError, KeyError) as error:
        return "chromium cannot start here: %s" % error
    finally:
        shutil.rmtree(temp, ignore_errors=True)


class WebBrowserTest(web.PagesTestCase):
    def setUp(self):
        super().setUp()
        self.browser = Browser(self.temp)

    def test_the_net_log_shows_what_a_page_fetches(self):
        page = os.path.join(self.temp, "fetching.htm")
        with open(page, "w", encoding="utf-8") as file:
            file.write(FETCHING_PAGE)
        _, requests = self.browser.dump_dom(page)
        self.assertEqual(requests, ["http://127.0.0.1:1/fetched.png"])

    def read_page(self, path):
        dom, requests = self.browser.dump_dom(path)
        self.assertEqual(requests, [], "%s fetched something" % path)
        shown = Dom(dom)
        self.assertLessEqual(shown.elements, web.ELEMENTS, path)
        return shown

    @support.on_one_date
    def test_the_browser_shows_the_json_rows_and_names_as_text(self):
        self.made = made = web.MadePages(os.path.join(self.temp, "boards")).make()
        score = web.strict_json(web.read(os.path.join(made.board_data, web.SCORE_JSON))
                                .decode("utf-8"))
        shown = self.read_page(os.path.join(made.board_data, web.SCORE_PAGE))
        self.assertEqual(shown.rows, web.expected_score_rows(made.scoreboard))
        self.assertEqual([row[1] for row in shown.rows[1:]], [p["name"] for p in score["players"]])
        self.assertEqual([int(row[5]) for row in shown.rows[1:]], [p["net"] for p in score["players"]])
        self.assertIn(web.CALLER, [row[1] for row in shown.rows])

        for data in (made.hub_data, made.board_data):
            table = web.strict_json(web.read(os.path.join(data, web.LEAGUE_JSON)).decode("utf-8"))
            shown = self.read_page(os.path.join(data, web.LEAGUE_PAGE))
            self.assertEqual(shown.rows, web.expected_league_rows(table), data)
            self.assertIn([web.CALLER, web.BOARD_NAME], [row[1:3] for row in shown.rows], data)
            self.assertIn(web.HUB_NAME, shown.facts, data)


if __name__ == "__main__":
    problem = browser_problem()
    if problem:
        print("skipped: %s" % problem)
        sys.exit(SKIPPED_STATUS)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

#!/usr/bin/python3
"""The standings on the board's web site, read without a browser (test_web_browser.py
reads the same pages in one). After a real call of the door ends a game and the league
goes round once (web_pages.py):
- TAVI-ON.JSON, parsed strictly, shows the month, the header's highs, the time the game
  ended, and exactly the rows the caller's scoreboard showed, with the same numbers, in
  its order; names as their Unicode characters;
- TAVILEAG.JSON at the hub and at the board lists the board's players with the net
  scores of the door's JSON, and the board's name;
- TAVI-ON.HTM and TAVILEAG.HTM (hub and board) pass the strict reader, and their
  tables hold the same rows as the JSON beside them;
- a new page is made with the bulletin's permission bits (the league's with those of its
  JSON table).
The strict reader is tested first on small broken pages, one for each fault it must
find, so it is known to fail where it should. Without html5lib both are skipped and the
script exits 77, which ctest reports as a skipped test.
"""
import os
import stat
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import support  # noqa: E402
import tavi_files as files  # noqa: E402
import web_pages as web  # noqa: E402

try:
    import html5lib  # noqa: F401
    HTML5LIB = None
except ImportError:
    HTML5LIB = "python3-html5lib is not installed (scripts/setup.sh installs it)"

SOUND = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
         '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
         '<title>T</title>\n<style>body{color:#55ff55}</style>\n</head>\n<body>\n<main>\n'
         '<table>\n<tbody>\n<tr><td>%s</td></tr>\n</tbody>\n</table>\n</main>\n</body>\n'
         '</html>\n')


@unittest.skipIf(HTML5LIB, HTML5LIB)
class StrictReaderTest(unittest.TestCase):
    def test_it_finds_each_fault(self):
        self.assertEqual(web.page_problems((SOUND % "&lt;B&gt;X&lt;/B&gt; &amp; &#39;CO&#39;")
                                           .encode()), [])
        cases = [
            ("an unescaped name is markup", SOUND % "<B>X</B> & 'CO'", "element <b>"),
            ("a tag left open", SOUND % "<span>X", "parse error"),
            ("a stray end tag", SOUND % "X</span>", "parse error"),
            ("a bad character reference", SOUND % "&bogus;", "parse error"),
            ("no doctype", SOUND.replace("<!DOCTYPE html>\n", ""), "DOCTYPE"),
            ("a script", SOUND % "<script>alert(1)</script>", "element <script>"),
            ("an event handler", SOUND.replace("<td>", '<td onclick="x()">'), "onclick"),
            ("an image to fetch", SOUND % '<img src="http://127.0.0.1/a.png">', "element <img>"),
            ("a style sheet that fetches", SOUND.replace("color:#55ff55",
                                                         "background:url(a.png)"), "fetches"),
            ("no charset first", SOUND.replace('<meta charset="utf-8">\n', ""), "charset"),
            ("no viewport", SOUND.replace('<meta name="viewport"', '<meta name="x"'), "viewport"),
            ("no title", SOUND.replace("<title>T</title>", "<title></title>"), "no title"),
            ("no language", SOUND.replace(' lang="en"', ""), "lang"),
        ]
        for what, page, found in cases:
            with self.subTest(what):
                problems = web.page_problems(page.encode())
                self.assertTrue(any(found in p for p in problems), problems)
        self.assertIn("not UTF-8", web.page_problems(b"\xff" + (SOUND % "x").encode())[0])


@unittest.skipIf(HTML5LIB, HTML5LIB)
class WebPagesTest(web.PagesTestCase):
    def assert_page(self, path, expected_rows):
        data = web.read(path)
        self.assertEqual(web.page_problems(data), [], path)
        rows, facts = web.cell_texts(data)
        self.assertEqual(rows, expected_rows, path)
        return facts

    @support.on_one_date
    def test_a_game_and_a_league_round_make_pages_of_the_scoreboards_numbers(self):
        old_umask = os.umask(0o027)
        try:
            self.made = made = web.MadePages(self.temp).make()
        finally:
            os.umask(old_umask)
        board = made.board_data

        # The door's JSON: the scoreboard's rows, every number as the caller saw it.
        score = web.strict_json(web.read(os.path.join(board, web.SCORE_JSON)).decode("utf-8"))
        names = [name for name, _ in web.OTHERS] + [web.CALLER]
        self.assertEqual(sorted(row["name"] for row in made.scoreboard), sorted(names))
        expected = [dict(row, daily_highs=row["daily_high_bonus"] // 100)
                    for row in made.scoreboard]
        self.assertEqual(score["players"], expected)
        self.assertEqual(score["month"], time.strftime("%Y-%m"))
        made_at = utc_seconds(score["time"])
        self.assertTrue(made.before <= made_at <= made.after,
                        (made.before, score["time"], made.after))
        self.assertEqual(score["all_time_high"], {"name": "Lumo Vartell", "score": 30000})
        self.assertEqual(score["last_month_high"], {"name": "nobody", "score": 0})

        # The league's JSON tables: the door's players and nets, the board's name.
        expected_league = sorted((p["name"], p["net"], web.BOARD_NAME)
                                 for p in score["players"])
        tables = {}
        for where, data in (("hub", made.hub_data), ("board", board)):
            table = web.strict_json(web.read(os.path.join(data, web.LEAGUE_JSON)).decode("utf-8"))
            tables[where] = table
            self.assertEqual(sorted((p["name"], p["net"], p["board_name"])
                                    for p in table["players"]), expected_league, where)
            self.assertEqual(table["hub"]["name"], web.HUB_NAME, where)
        self.assertEqual(tables["hub"]["sequence"], tables["board"]["sequence"])

        # The pages: strictly sound, and their tables the JSON's rows.
        facts = self.assert_page(os.path.join(board, web.SCORE_PAGE),
                                 web.expected_score_rows(made.scoreboard))
        self.assertIn("30000 by Lumo Vartell", facts)
        for where, data in (("hub", made.hub_data), ("board", board)):
            facts = self.assert_page(os.path.join(data, web.LEAGUE_PAGE),
                                     web.expected_league_rows(tables[where]))
            self.assertIn(web.HUB_NAME, facts)

        # Made new under a umask of 027: the bulletin's bits, and the league page its
        # JSON table's.
        mode = lambda *path: stat.S_IMODE(os.stat(os.path.join(*path)).st_mode)  # noqa: E731
        self.assertEqual(mode(board, files.BULLETIN), 0o640)
        for name in (web.SCORE_PAGE, web.SCORE_JSON):
            self.assertEqual(mode(board, name), mode(board, files.BULLETIN), name)
        for data in (made.hub_data, board):
            self.assertEqual(mode(data, web.LEAGUE_PAGE), mode(data, web.LEAGUE_JSON), data)


def utc_seconds(text):
    """Whole UTC seconds of an RFC 3339 time "YYYY-MM-DDTHH:MM:SSZ"."""
    import calendar  # noqa: PLC0415
    return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))


if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import ctest_main  # noqa: E402: the suite's own main, which reports a skip as a skip
    ctest_main.main()

// The standings' web pages: names made text for the web, the bulletin's colours as CSS,
// and TAVI-ON.HTM and TAVI-ON.JSON written with the bulletin at the end of a game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "door/core/wall_time.h"
#include "door/files/file_ops.h"
#include "door/runtime/context.h"
#include "standings/bulletin.h"
#include "standings/player_file.h"
#include "standings/score_pages.h"
#include "standings/standings.h"
#include "standings/web_page.h"
#include "standings/web_text.h"
#include "standings_fixture.h"
#include "testing/harness.h"

namespace standings {
namespace {

using testing::RecordWith;
using testing::WritePlayerFile;

// A name of the player file (code page 437) as the JSON files and the pages show it.
TEST(WebText, NamesAreTextInEveryForm) {
  const struct {
    const char* what;
    std::string cp437;
    std::string utf8;
    std::string json;
    std::string html;
  } cases[] = {
      {"markup", "<B>X</B> & 'CO'", "<B>X</B> & 'CO'", "\"<B>X</B> & 'CO'\"",
       "&lt;B&gt;X&lt;/B&gt; &amp; &#39;CO&#39;"},
      {"quotes and a backslash", "ZO \"Q\" \\N", "ZO \"Q\" \\N", "\"ZO \\\"Q\\\" \\\\N\"",
       "ZO &quot;Q&quot; \\N"},
      {"code page 437 letters and a block", "ZO\x89 \x84\xdb", "ZO\u00eb \u00e4\u2588",
       "\"ZO\u00eb \u00e4\u2588\"", "ZO\u00eb \u00e4\u2588"},
      {"control characters become blanks", "A\x1b[5mB\x07\x7f", "A [5mB  ", "\"A [5mB  \"",
       "A [5mB  "},
      {"a character reference stays text", "&lt;", "&lt;", "\"&lt;\"", "&amp;lt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WebText(c.cp437), c.utf8);
    EXPECT_EQ(JsonString(WebText(c.cp437)), c.json);
    EXPECT_EQ(HtmlText(WebText(c.cp437)), c.html);
  }
  EXPECT_EQ(WebName("  ANN LEE           "), "  ANN LEE");
  EXPECT_EQ(JsonString("a\nb\x01"), "\"a\\u000ab\\u0001\"");
}

TEST(WebPage, TheBulletinsColoursAsCss) {
  const struct {
    std::string sequence;
    const char* foreground;
    const char* background;
  } cases[] = {
      {bulletin_style::kMagenta, "#ff55ff", "#0000aa"},
      {bulletin_style::kGreen, "#55ff55", "#0000aa"},
      {bulletin_style::kBlackOnGreen, "#000000", "#00aa00"},
      {bulletin_style::kBlue, "", "#0000aa"},
      {"\x1b[0;33;41m", "#aa5500", "#aa0000"},  // ANSI yellow is the screen's brown
      {"\x1b[1;36m", "#55ffff", ""},
      {"\x1b[2J", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const CssColours colours = CssColoursOf(c.sequence);
    EXPECT_EQ(colours.foreground, c.foreground) << c.sequence.substr(1);
    EXPECT_EQ(colours.background, c.background) << c.sequence.substr(1);
  }
}

TEST(WebPage, EveryTextIsEscapedAndNothingIsFetched) {
  WebPage page;
  page.title = "<title> & \"more\"";
  page.facts = {{"<dt>", "<dd>"}};
  page.columns = {{"<th>", false}, {"N", true}};
  page.rows = {{"<script>alert(1)</script>", "1"}};
  page.madeAt = "\"><x>";
  const std::string html = HtmlPage(page);
  for (const char* raw : {"<title> &", "<dt><dt>", "<dd><dd>", "<th><th>", "<script", "\"><x>"}) {
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(html.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td><td class=\"n\">1</td>"),
            std::string::npos);
  for (const char* fetching : {"src=", "href=", "url(", "@import", "<script", "<link"}) {
    EXPECT_EQ(html.find(fetching), std::string::npos) << fetching;
  }
  page.rows.clear();
  page.nobody = "Nobody <yet>";
  const std::string empty = HtmlPage(page);
  EXPECT_EQ(empty.find("<table>"), std::string::npos);
  EXPECT_NE(empty.find("<p>Nobody &lt;yet&gt;</p>"), std::string::npos);
}

const std::string kHeader = BuildHeader("0326", "CAROL", "880", "Lumo Vartell", "30000");

class GameEndPages : public ::testing::Test {
 protected:
  door::testing::Scenario scenario;  // 03-10-2026
  std::string MonthTop;

  void Show(const std::string& flags) {
    scenario.CallerTypes("qq");
    ShowScoreboard(scenario.ctx, flags, MonthTop);
  }
  // Twelve players, all on the scoreboard's first page: P01..P12 score 10 * i on day i
  // (each holds that day's high) and the one named with markup more on day 20.
  void TwelvePlayers() {
    std::vector<std::string> records;
    for (int i = 1; i <= 11; ++i) {
      records.push_back(RecordWith((i < 10 ? "P0" : "P") + std::to_string(i), {{i, 1, 10 * i}}));
    }
    records.push_back(RecordWith("<B>X</B> & 'CO'", {{20, 2, 95}, {21, 1, 5}}));
    WritePlayerFile(scenario, kHeader, records);
  }
  mode_t Mode(const char* name) const {
    struct stat info {};
    EXPECT_EQ(stat((scenario.dir.Path() / name).c_str(), &info), 0) << name;
    return info.st_mode & 07777;
  }
};

// The scoreboard's own numbers: each rank's row on the screen (rank 3-4, name 8-27, days
// 31-32, month's score 49-54, bonus 61-64, net 72-77) is a player of the JSON and a row
// of the page, in its order, and the JSON has every rank though the bulletin lists ten.
TEST_F(GameEndPages, EveryRankOfTheScoreboardWithItsNumbers) {
  TwelvePlayers();
  Show("0000N310NF");
  const std::string json = scenario.dir.Read(kScoreJsonName);
  const std::string html = scenario.dir.Read(kScorePageName);
  const auto field = [&](int row, int first, int last) {
    std::string text = scenario.Text(row, first, last - first + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  size_t lastAt = 0;
  for (int row = 11; row <= 22; ++row) {
    const std::string rank = field(row, 3, 4);
    const std::string name = field(row, 8, 27);
    const std::string bonus = field(row, 61, 64);
    ASSERT_EQ(rank, std::to_string(row - 10));
    const std::string player =
        "{\"rank\": " + rank + ", \"name\": " + JsonString(name) +
        ", \"days_played\": " + field(row, 31, 32) + ", \"month_score\": " + field(row, 49, 54) +
        ", \"daily_highs\": " + std::to_string(std::stoi(bonus) / 100) +
        ", \"daily_high_bonus\": " + bonus + ", \"net\": " + field(row, 72, 77) + "}";
    const size_t at = json.find(player);
    EXPECT_NE(at, std::string::npos) << player << "\n" << json;
    EXPECT_GT(at, lastAt) << "rank " << rank << " out of order";
    lastAt = at;
    EXPECT_NE(html.find("<tr><td class=\"n\">" + rank + "</td><td>" + HtmlText(name) +
                        "</td><td class=\"n\">" + field(row, 31, 32) + "</td>"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(field(11, 8, 27), "<B>X</B> & 'CO'");  // 100, and two daily highs
  EXPECT_NE(json.find("\"month\": \"2026-03\",\n"), std::string::npos);
  EXPECT_NE(json.find("\"time\": \"" + door::UtcTimeText(scenario.clock.UtcSeconds()) + "\""),
            std::string::npos);
  EXPECT_NE(json.find("\"all_time_high\": {\"name\": \"Lumo Vartell\", \"score\": 30000}"),
            std::string::npos);
  EXPECT_NE(json.find("\"last_month_high\": {\"name\": \"CAROL\", \"score\": 880}"),
            std::string::npos);
  EXPECT_NE(html.find("<dd>880 by CAROL</dd>"), std::string::npos);
  EXPECT_EQ(testing::FileLines(scenario, kBulletinFileName).size(), 10u + 10 + 2);
}

TEST_F(GameEndPages, OnlyTheEndOfAGameWritesThem) {
  TwelvePlayers();
  for (const auto& [flag, written] : {std::pair{'S', false}, {'N', false}, {'F', true}}) {
    SCOPED_TRACE(flag);
    Show(std::string("0000N310N") + flag);
    EXPECT_EQ(scenario.dir.Exists(kScorePageName), written);
    EXPECT_EQ(scenario.dir.Exists(kScoreJsonName), written);
  }
}

TEST_F(GameEndPages, NobodyRankedIsAnEmptyListAndTheNobodyLine) {
  WritePlayerFile(scenario, "0326", {NewRecord("ANN")});  // a header cut short
  Show("0000N310NQ");
  const std::string json = scenario.dir.Read(kScoreJsonName);
  EXPECT_NE(json.find("\"players\": []\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\"all_time_high\": {\"name\": \"\", \"score\": null}"), std::string::npos);
  const std::string html = scenario.dir.Read(kScorePageName);
  EXPECT_NE(html.find("<p>Nobody has scored this month yet.</p>"), std::string::npos);
  EXPECT_EQ(html.find("<table>"), std::string::npos);
}

// Whoever may read the bulletin (a web server's user) may read a new page; a page the
// sysop gave other bits keeps them.
TEST_F(GameEndPages, NewPagesHaveTheBulletinsBits) {
  TwelvePlayers();
  scenario.dir.Write(kBulletinFileName, "old bulletin");
  ASSERT_EQ(chmod((scenario.dir.Path() / kBulletinFileName).c_str(), 0644), 0);
  const mode_t previous = umask(0077);
  Show("0000N310NF");
  EXPECT_EQ(Mode(kScorePageName), 0644u);
  EXPECT_EQ(Mode(kScoreJsonName), 0644u);
  ASSERT_EQ(chmod((scenario.dir.Path() / kScoreJsonName).c_str(), 0640), 0);
  Show("0000N310NF");
  umask(previous);
  EXPECT_EQ(Mode(kBulletinFileName), 0644u);
  EXPECT_EQ(Mode(kScorePageName), 0644u);
  EXPECT_EQ(Mode(kScoreJsonName), 0640u);
}

// A link planted where a page goes is refused as the bulletin's is (error 64, the record
// naming the page); the bulletin before it is new, the JSON after it untouched.
TEST_F(GameEndPages, ALinkInAPagesPlaceIsRefused) {
  TwelvePlayers();
  scenario.dir.Write("elsewhere.htm", "not the door's");
  std::filesystem::create_symlink("elsewhere.htm", scenario.dir.Path() / kScorePageName);
  const door::testing::Raised raised = door::testing::RaisedBy([&] { Show("0000N310NF"); });
  EXPECT_EQ(raised.number, 64);
  EXPECT_EQ(raised.editText, std::string(kScorePageName) + ": a symbolic link, not followed");
  EXPECT_EQ(scenario.dir.Read("elsewhere.htm"), "not the door's");
  EXPECT_TRUE(scenario.dir.Exists(kBulletinFileName));
  EXPECT_FALSE(scenario.dir.Exists(kScoreJsonName));
}

// The temporaries of a node killed while it wrote a page go at the start of the next call.
TEST_F(GameEndPages, AKilledWritersTemporariesGoAtTheNextCall) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::vector<std::string> left;
  for (const char* name : {kScorePageName, kScoreJsonName}) {
    left.push_back(door::TempPrefixFor(name) + std::to_string(gone) + ".1");
    scenario.dir.Write(left.back(), "half a page");
  }
  std::string StatusFlags = "0000N310NN";
  CheckPlayerFile(scenario.ctx, StatusFlags, MonthTop);
  for (const std::string& name : left) EXPECT_FALSE(scenario.dir.Exists(name)) << name;
}

}  // namespace
}  // namespace standings

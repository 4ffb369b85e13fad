// The league table's web page, TAVILEAG.HTM: every row with its rank in the league and its
// board, every name text.
#include <gtest/gtest.h>

#include "league/table.h"
#include "league_fixture.h"

namespace league {
namespace {

TEST(LeagueTablePage, EveryRankWithItsBoardAndEveryNameAsText) {
  Packet table = testing::FixtureLeague();
  table.name = "Hub \"Q\" & <Co>";
  table.members[1].name = "<I>Fun</I> & 'Co'";
  table.players[0].name = "<B>X</B>\x1b[2J";  // as a kept packet could never hold it
  // A board's table: the league's top ranks, then its own players far below them.
  table.players[2].rank = 3012;
  table.boards = 1000;
  table.playerCount = 41234;
  const std::string html = TableHtml(table);
  const std::string rows[] = {
      "<tr><td class=\"n\">1</td><td>&lt;B&gt;X&lt;/B&gt; [2J</td>"
      "<td>&lt;I&gt;Fun&lt;/I&gt; &amp; &#39;Co&#39;</td><td class=\"n\">1610</td></tr>",
      "<tr><td class=\"n\">2</td><td>ZO\xc3\xab &quot;Q&quot; NG</td><td>Moonlight BBS</td>"
      "<td class=\"n\">1000</td></tr>",
      "<tr><td class=\"n\">3012</td><td>ANN LEE</td><td>Moonlight BBS</td>"
      "<td class=\"n\">855</td></tr>",
  };
  size_t lastAt = 0;
  for (const std::string& row : rows) {
    const size_t at = html.find(row);
    EXPECT_NE(at, std::string::npos) << row << "\n" << html;
    EXPECT_GT(at, lastAt) << row;
    lastAt = at;
  }
  EXPECT_NE(html.find("<dd>Hub &quot;Q&quot; &amp; &lt;Co&gt;</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dd>2026-03</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Boards</dt><dd>1000</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Players</dt><dd>41234</dd>"), std::string::npos);
  EXPECT_NE(html.find("<time datetime=\"2026-03-14T21:33:20Z\">2026-03-14 21:33 UTC</time>"),
            std::string::npos);
  EXPECT_EQ(html.find('\x1b'), std::string::npos);
  EXPECT_EQ(html.find("<B>"), std::string::npos);

  table.players.clear();
  EXPECT_NE(TableHtml(table).find("<p>Nobody has scored in the league this month yet.</p>"),
            std::string::npos);
}

}  // namespace
}  // namespace league

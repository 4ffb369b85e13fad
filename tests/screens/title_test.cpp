// The title screen: the box and its large letters, the texts, the key that leaves it, and
// the status rows resting while it shows.
#include <gtest/gtest.h>

#include <string>

#include "door/ports/console.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/status.h"
#include "screens/cp437_text.h"
#include "screens/screens.h"
#include "screens/title_texts.h"
#include "screens_fixture.h"

namespace screens {
namespace {

using testing::ScreensTest;

class TitleTest : public ScreensTest {};

TEST_F(TitleTest, TheBoxTheTextsAndTheirColours) {
  const int key = Type("\r");  // Enter leaves the screen too
  TitleScreen(ctx);
  EXPECT_TRUE(script.Done());
  const door::ScreenImage& shown = Shot(key);

  EXPECT_EQ(Glyphs(shown, 4, 9, 61), "╔" + Repeat("═", 59) + "╗");
  EXPECT_EQ(Glyphs(shown, 12, 9, 61), "╚" + Repeat("═", 59) + "╝");
  for (int row : {5, 10, 11}) {
    EXPECT_EQ(Glyphs(shown, row, 9, 61), "║" + std::string(59, ' ') + "║") << row;
  }
  EXPECT_EQ(Glyphs(shown, 9, 9, 61),
            "║" + std::string(26, ' ') + "Version 1.55" + std::string(21, ' ') + "║");
  for (int col = 9; col <= 69; ++col) {
    EXPECT_EQ(shown.At(4, col).fg, 10) << col;
    EXPECT_EQ(shown.At(4, col).bg, 0) << col;
  }
  EXPECT_EQ(shown.At(9, 36).fg, 2);

  // The large letters: bars at both ends, four blanks after the left bar, nothing but
  // box-drawing characters and blanks, and the two dashes as double lines on the middle
  // row between blanks.
  const std::string boxDrawing = "═║╔╗╚╝╠╣╦╩╬─│┌┐└┘├┤┬┴┼╒╓╕╖╘╙╛╜╞╟╡╢╤╥╧╨╪╫";
  int middleDashes = 0;
  int rowsStartingAtFifthColumn = 0;
  for (int row = 6; row <= 8; ++row) {
    const std::string inside = Text(shown, row, 10, 59);
    EXPECT_EQ(Glyphs(shown, row, 9, 1), "║");
    EXPECT_EQ(Glyphs(shown, row, 69, 1), "║");
    EXPECT_EQ(inside.substr(0, 4), "    ") << row;
    if (inside[4] != ' ') ++rowsStartingAtFifthColumn;
    for (int i = 0; i < 59; ++i) {
      const std::string glyph = Utf8FromCp437(inside.substr(static_cast<size_t>(i), 1));
      EXPECT_TRUE(glyph == " " || boxDrawing.find(glyph) != std::string::npos)
          << "row " << row << " column " << 10 + i << ": '" << glyph << "'";
    }
    if (row == 7) {
      const std::string middle = Utf8FromCp437(inside);
      for (size_t at = middle.find(" ══ "); at != std::string::npos;
           at = middle.find(" ══ ", at + 1)) {
        ++middleDashes;
      }
    }
  }
  EXPECT_EQ(middleDashes, 2);
  EXPECT_GT(rowsStartingAtFifthColumn, 0) << "the letters start at the fifth column";
  EXPECT_EQ(TitleBoxRows().size(), 9u);

  const struct {
    int row, col;
    const char* text;
    int fg, bg;
  } texts[] = {
      {18, 14, "A Slick Card Game!  The Experienced Player Will Earn", 12, 0},
      {19, 18, "More Than 400 Points...  And Get a Surprise!", 12, 0},
      {21, 33, "PRESS ANY KEY", 9, 8},  // background 8 as given
  };
  for (const auto& t : texts) {
    const std::string text(t.text);
    EXPECT_EQ(Text(shown, t.row, t.col, static_cast<int>(text.size())), text);
    EXPECT_EQ(shown.At(t.row, t.col).fg, t.fg);
    EXPECT_EQ(shown.At(t.row, t.col).bg, t.bg);
  }
  for (int row : {1, 2, 3, 13, 14, 15, 16, 17, 20, 22, 23}) {
    EXPECT_EQ(Text(shown, row, 1, 80), std::string(80, ' ')) << row;
  }
}

TEST_F(TitleTest, TheStatusRowsRestWhileSysopKeysStillWork) {
  door::InstallEventTraps(ctx);
  ctx.TimeLeft = 20;
  Sysop(door::kKeyF2, 4000);
  Type("q", 10000);  // ten seconds later: three ticks would have fallen due
  TitleScreen(ctx);
  EXPECT_TRUE(script.Done());
  // Only the clear drew the time left: no tick ran, so F2's minutes are not shown yet.
  EXPECT_EQ(TimeLeftWrites(), 1);
  EXPECT_EQ(Text(ctx.screen, 24, 65, 15), "  Time Left: 20");
  EXPECT_EQ(Text(ctx.screen, 25, 62, 18), "[F1] Return to BBS");
  // After the title the rows run again, from the first caption: the tick that fell due
  // while it showed runs as the next key wait begins.
  Type("y");
  door::GetKey(ctx);
  EXPECT_EQ(TimeLeftWrites(), 2);
  EXPECT_EQ(Text(ctx.screen, 24, 65, 15), "  Time Left: 25");
  EXPECT_EQ(Text(ctx.screen, 25, 62, 18), "[F1] Return to BBS");
}

TEST(TitleLocalTest, LocalAndRemoteScreensAreTheSame) {
  class Local : public ScreensTest {
   public:
    Local() : ScreensTest(false) {}
    void TestBody() override {}
    using ScreensTest::ctx;
    using ScreensTest::Sysop;
  };
  class Remote : public ScreensTest {
   public:
    void TestBody() override {}
    using ScreensTest::ctx;
    using ScreensTest::Type;
  };
  Local local;
  local.Sysop("x");  // a key of the local keyboard
  TitleScreen(local.ctx);
  Remote remote;
  remote.Type("x");
  TitleScreen(remote.ctx);
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(local.ctx.screen.At(row, col), remote.ctx.screen.At(row, col)) << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace screens

// The play screen: the fixed part cell by cell and the redraw of a hand in progress.
#include "game/play_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output.h"
#include "game/cards.h"
#include "game_fixture.h"
#include "screens/cp437_text.h"

namespace game {
namespace {

using screens::Repeat;
using screens::Utf8FromCp437;
using testing::DeckOf;
using testing::GameTest;

std::string Spaces(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

TEST(FrameRowTest, RowsAsDrawnInTheFrame) {
  const std::string top = "  ╔" + Repeat("═", 30) + "╦" + Repeat("═", 45) + "╗";
  const std::string divider = "  ╠" + Repeat("═", 30) + "╣" + Spaces(45) + "║";
  const std::string plain = "  ║" + Spaces(30) + "║" + Spaces(45) + "║";
  const std::string bottom = "  ╚" + Repeat("═", 30) + "╩" + Repeat("═", 45) + "╝";
  for (int row = 1; row <= 22; ++row) {
    const std::string& expected = row == 1                             ? top
                                  : row == 22                          ? bottom
                                  : row == 3 || row == 10 || row == 17 ? divider
                                                                       : plain;
    EXPECT_EQ(FrameRow(row).size(), 80u) << row;
    EXPECT_EQ(Utf8FromCp437(FrameRow(row)), expected) << row;
  }
  // The bytes the caller receives are code page 437's.
  EXPECT_EQ(static_cast<uint8_t>(FrameRow(1)[2]), 0xC9);    // ╔
  EXPECT_EQ(static_cast<uint8_t>(FrameRow(1)[3]), 0xCD);    // ═
  EXPECT_EQ(static_cast<uint8_t>(FrameRow(1)[33]), 0xCB);   // ╦
  EXPECT_EQ(static_cast<uint8_t>(FrameRow(2)[33]), 0xBA);   // ║
  EXPECT_EQ(static_cast<uint8_t>(FrameRow(3)[33]), 0xB9);   // ╣
  EXPECT_EQ(static_cast<uint8_t>(FrameRow(22)[79]), 0xBC);  // ╝
}

TEST(PlayDateTest, DayDigitsComeFromTheStatusFlags) {
  EXPECT_EQ(PlayDate("03-10-2026", "0202N30709"), "03-07-2026");
  EXPECT_EQ(PlayDate("12-31-2025", "0000N01231"), "12-12-2025");
}

class PlayScreenTest : public GameTest {
 protected:
  void ExpectText(int row, int col, const std::string& utf8, int fg, int bg) {
    const std::string bytes = screens::Cp437(utf8);
    EXPECT_EQ(Utf8FromCp437(Text(row, col, static_cast<int>(bytes.size()))), utf8)
        << row << "," << col;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int c = col + static_cast<int>(i);
      EXPECT_EQ(ctx.screen.At(row, c).fg, fg) << row << "," << c;
      EXPECT_EQ(ctx.screen.At(row, c).bg, bg) << row << "," << c;
    }
  }
};

TEST_F(PlayScreenTest, TheFixedPart) {
  DrawPlayScreen(ctx);
  for (int row = 1; row <= 22; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ctx.screen.At(row, 1).bg, 0);
    EXPECT_EQ(ctx.screen.At(row, 3).fg, 5);
  }
  // Row 23 keeps the blue of the clear.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(ctx.screen.At(23, col).bg, 1) << col;

  const struct {
    int row, col;
    const char* text;
    int fg, bg;
  } expected[] = {
      {2, 5, "*   T A V I - O N - G O !  *", 10, 0},
      {4, 5, "Play Date:", 2, 0},
      {5, 5, "Today's High:", 2, 0},
      {6, 5, "By:", 2, 0},
      {7, 5, "Your Name:", 2, 0},
      {8, 5, "Your Score:", 2, 0},
      {9, 5, "Hand    of", 2, 0},
      {11, 5, "Get Cards in Ascending Order", 13, 0},
      {12, 5, "   Including 3 in a Row!", 13, 0},
      {13, 5, "   Draw Card?", 14, 0},
      {14, 5, "3 in a Row?", 13, 0},
      {15, 5, "Score This Hand:", 13, 0},
      {16, 5, "Cards Left:", 13, 0},
      {18, 5, "Press  ", 2, 0},
      {18, 12, "<ENTER>", 10, 0},
      {18, 19, "  to Draw Card", 2, 0},
      {19, 5, " Also <ENTER> to discard it.", 2, 0},
      {20, 5, "S Scores     I Instructions", 2, 0},
      {21, 5, "Q Quit       R Redraw Screen", 2, 0},
      // The rack, J at the back.
      {4, 38, "┌────────┐", 1, 7},
      {5, 38, "│  ┌────────┐", 1, 7},
      {6, 38, "│J │  ┌────────┐", 1, 7},
      {7, 38, "│  │I │  ┌────────┐", 1, 7},
      {8, 38, "│  │  │H │  ┌────────┐", 1, 7},
      {9, 38, "│  │  │  │G │  ┌────────┐", 1, 7},
      {10, 38, "└──│  │  │  │F │  ┌────────┐", 1, 7},
      {11, 41, "└──│  │  │  │E │  ┌────────┐", 1, 7},
      {12, 44, "└──│  │  │  │D │  ┌────────┐", 1, 7},
      {13, 47, "└──│  │  │  │C │  ┌────────┐", 1, 7},
      {14, 50, "└──│  │  │  │B │        │", 1, 7},
      {15, 53, "└──│  │  │  │A       │", 1, 7},
      {16, 56, "└──│  │  │        │", 1, 7},
      {17, 59, "└──│  │        │", 1, 7},
      {18, 62, "└──│        │", 1, 7},
      {19, 65, "└────────┘", 1, 7},
      // DISCARDS and DRAW.
      {2, 66, "┌────────┐", 3, 1},
      {3, 66, "│        │", 3, 1},
      {5, 66, "│DISCARDS│", 3, 1},
      {8, 66, "└────────┘", 3, 1},
      {15, 37, "┌────────┐", 14, 6},
      {18, 37, "│  DRAW  │", 14, 6},
      {20, 37, "│        │", 14, 6},
      {21, 37, "└────────┘", 14, 6},
      // Side texts.
      {2, 36, "The deck has cards # 1 - 50.", 6, 0},
      {21, 48, "Keep track of your cards left.", 6, 0},
  };
  for (const auto& e : expected) ExpectText(e.row, e.col, e.text, e.fg, e.bg);
  for (int i = 0; i < 7; ++i) ExpectText(4 + i, 36, std::string(1, "LARGEST"[i]), 6, 0);
  for (int i = 0; i < 8; ++i) ExpectText(13 + i, 77, std::string(1, "SMALLEST"[i]), 6, 0);
  // Values are left empty.
  EXPECT_EQ(Text(4, 19, 10), Spaces(10));
  EXPECT_EQ(Text(15, 23, 4), Spaces(4));
}

// After a redraw every value of the hand is back: cards in brown, the last discard in
// light grey, the count without blanks, "Yes!" for a set made earlier, the name as the
// drop file gave it.
TEST_F(PlayScreenTest, RestorePutsBackEveryValueOfTheHand) {
  ctx.UserName = door::CallerNameField("Jane van der Berg-Lee");  // 21 characters
  call.StatusFlags = "0202N207YN";
  call.TurnsPerDay = "3";
  call.TodaysHigh = "455";
  call.TodaysHighName = "SOMEBODY ELSE     ";
  call.DayTotal = " 120";
  call.PlayerLine = std::string(275, '0');
  call.PlayerLine[5 * 7 + 16 - 1] = '1';  // one hand played on the 7th
  call.HandScore = "225";
  call.DeckPos = 16;
  call.RackText =
      " 1"
      "12"
      "13"
      "35"
      "30"
      "25"
      "20"
      "15"
      "10"
      " 5"
      "  "
      "45";
  DrawPlayScreen(ctx);
  RestorePlayValues(ctx, call);

  ExpectText(4, 19, "03-07-2026", 14, 0);
  ExpectText(5, 19, "455", 9, 0);
  ExpectText(6, 11, "SOMEBODY ELSE", 9, 0);
  ExpectText(7, 16, "Jane van der Berg-", 14, 0);  // 18 characters
  ExpectText(8, 19, " 120", 14, 0);
  ExpectText(9, 10, "2", 14, 0);
  ExpectText(9, 16, "3", 14, 0);
  ExpectText(14, 22, "Yes!", 2, 0);
  ExpectText(15, 23, "225", 14, 0);
  ExpectText(16, 18, "9", 14, 0);
  EXPECT_EQ(Text(16, 19, 1), " ");
  ExpectText(3, 67, "45", 7, 1);
  ExpectText(7, 73, "45", 7, 1);
  const char* cards[] = {" 1", "12", "13", "35", "30", "25", "20", "15", "10", " 5"};
  for (int card = 1; card <= kRackCards; ++card) {
    ExpectText(CardCell(card).row, CardCell(card).col, cards[card - 1], 6, 7);
  }
  ExpectText(18, 72, " 1", 6, 7);
  ExpectText(13, 5, "   Draw Card?", 14, 0);
  EXPECT_EQ(Text(16, 38, 2), "  ");  // the DRAW box is empty
}

TEST_F(PlayScreenTest, RestoreBeforeTheFirstDrawShowsFifteenAndNoDiscard) {
  call.StatusFlags = "0202N310NN";
  call.TurnsPerDay = "3";
  call.PlayerLine = std::string(275, '0');
  call.HandScore = "   0";
  call.DeckPos = 10;
  call.RackText =
      "50454035302520151005"
      "0000";
  DrawPlayScreen(ctx);
  RestorePlayValues(ctx, call);
  ExpectText(16, 18, "15", 14, 0);
  ExpectText(3, 67, "  ", 3, 1);  // the box as drawn
  ExpectText(7, 73, "  ", 3, 1);
  EXPECT_EQ(Text(14, 17, 12), Spaces(12));
  ExpectText(9, 10, "1", 14, 0);
}

// Names and values from outside are printed as they are, never as colour markup.
TEST_F(PlayScreenTest, NamesArePrintedLiterally) {
  ctx.UserName = door::CallerNameField("||E0Mallory");
  call.StatusFlags = "0202N310NN";
  call.TodaysHighName = "||C1EVE";
  call.TodaysHigh = "||Z9";  // a damaged player file: not a colour code
  call.DayTotal = "||Z8";
  call.PlayerLine = std::string(275, '0');
  call.RackText = std::string(24, '0');
  call.DeckPos = 10;
  DrawPlayScreen(ctx);
  RestorePlayValues(ctx, call);
  EXPECT_EQ(Text(7, 16, 11), "||E0Mallory");
  EXPECT_EQ(Text(6, 11, 7), "||C1EVE");
  EXPECT_EQ(Text(5, 19, 4), "||Z9");
  EXPECT_EQ(Text(8, 19, 4), "||Z8");
}

}  // namespace
}  // namespace game

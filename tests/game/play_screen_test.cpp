// The play screen: the fixed part against a kept dump and the redraw of a hand in progress.
#include "game/play_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "door/runtime/output.h"
#include "game/cards.h"
#include "game_fixture.h"
#include "golden.h"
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

// The fixed part against the kept dump (tests/game/golden/play_screen.txt): every cell's
// character and colours of rows 1 to 23, values left empty, row 23 keeping the blue of
// the clear.
TEST_F(PlayScreenTest, TheFixedPartIsTheKeptScreen) {
  DrawPlayScreen(ctx);
  testing::ExpectGolden(testing::ScreenDump(ctx.screen, 1, 23), "play_screen.txt");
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

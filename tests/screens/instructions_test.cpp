// The two instruction pages, exactly as the rules are laid out, each left with a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/ports/console.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/status.h"
#include "screens/cp437_text.h"
#include "screens/instruction_texts.h"
#include "screens/screens.h"
#include "screens_fixture.h"

namespace screens {
namespace {

using testing::ScreensTest;

// Repeat is needed because a box character takes three bytes in UTF-8, which the one-character
// string constructor can't repeat. The blanks of kEmpty are single bytes. Each border is 1 + 78 +
// 1 = 80 columns wide. These strings must stay above the pages, since constants of one file are
// initialised in the order they are written.
const std::string kTop = "╔" + Repeat("═", 78) + "╗";
const std::string kSeparator = "╠" + Repeat("═", 78) + "╣";
const std::string kBottom = "╚" + Repeat("═", 78) + "╝";
const std::string kEmpty = "║" + std::string(78, ' ') + "║";

// The expected text is UTF-8, so a row with two side borders has 84 bytes for its 80 columns. Its
// 21 rows leave two fewer than page 2 fills.
const std::vector<std::string> kPage1 = {
    kTop,
    "║                   T A V I - O N    I N S T R U C T I O N S            pg 1/2 ║",
    kSeparator,
    kEmpty,
    "║    PLAY:  When the playing screen appears, you will begin with 10 cards      ║",
    "║    lettered 'A' through 'J' and randomly numbered.  The numbers range from   ║",
    "║    1 to 50.  The goal is to switch cards until the numbers are in ascending  ║",
    "║    order, with the 'A' card being the smallest number and the 'J' card       ║",
    "║    being the largest.  Also, try to form sets of '3 in a row' consecutive    ║",
    "║    cards.  Once all cards are in ascending order, and at least one set of    ║",
    "║    '3 in a row' has been formed, the hand is finished.                       ║",
    kEmpty,
    "║    Press <ENTER> to draw a card.  Though there are 50 cards in the deck, you ║",
    "║    you will only have 15 in your draw pile.  You may switch the new draw     ║",
    "║    card with one of the ten which are lettered 'A' through 'J' by typing     ║",
    "║    in the letter position and pressing <ENTER>.  By drawing and switching    ║",
    "║    cards, try to get the ten cards in ascending order.  Try to get three     ║",
    "║    of the cards in consecutive order, too, as this is worth extra points.    ║",
    kEmpty,
    "║                            <Press any key>                                   ║",
    kBottom,
};

// The 23 rows cover all of page 1, so the second page needs no clearing first, and they end above
// the status text in row 25.
const std::vector<std::string> kPage2 = {
    kTop,
    "║                   T A V I - O N    I N S T R U C T I O N S            pg 2/2 ║",
    kSeparator,
    kEmpty,
    "║    If you don't want to use the draw card, just press <ENTER> to discard.    ║",
    "║    If you want to stop before you use all the cards, type 'F' and <ENTER>.   ║",
    kEmpty,
    "║    Your final score for the hand will be displayed.  If you want to play     ║",
    "║    another hand, type 'Y' and press <ENTER>.  Type 'Q' to quit.              ║",
    kEmpty,
    "║    SCORING:  You earn 20 points for each card whose number is greater than   ║",
    "║    the card below it.  You earn 100 points for each set of '3 in a row'.     ║",
    "║    You are credited with 5 points for each unused card in the draw pile.     ║",
    "║    When you are finished, if you have played a 'perfect game' (all cards in  ║",
    "║    ascending order, and have at least one set of '3 in a row' you are        ║",
    "║    awarded an extra 100 points; 5 in a row earns 200; 7 in a row: 300.       ║",
    kEmpty,
    "║    BONUS ROUND:  You can WAGER up to 100 points on a BONUS ROUND if you      ║",
    "║    score 400 or more on your hand!  You never know what you'll be asked      ║",
    "║    to do, to earn your bonus points...  :)                                   ║",
    kEmpty,
    "║    The high scoring player of each day gets another 100 points for that day. ║",
    kBottom,
};

class InstructionsTest : public ScreensTest {
 protected:
  // Index 0 is screen row 1. A wrong text is reported for each row, while the first wrong colour
  // ends the check of this page: ASSERT returns from this helper only, and the calling test
  // continues. Rows below the page are not looked at.
  void ExpectPage(const door::ScreenImage& screen, const std::vector<std::string>& page) {
    for (size_t i = 0; i < page.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(Glyphs(screen, row, 1, 80), page[i]) << "row " << row;
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(screen.At(row, col).fg, 10) << row << "," << col;
        ASSERT_EQ(screen.At(row, col).bg, 1) << row << "," << col;
      }
    }
  }
};

TEST_F(InstructionsTest, PageOneThenPageTwoOverIt) {
  // Keys are queued before the call, because ShowInstructions waits for them itself. The number
  // returned picks the screen as it was at that key. Two different keys are used since any key
  // must do.
  const int first = Type("x");
  const int second = Type("\r");
  ShowInstructions(ctx);
  // Both keys have been taken, one for each page.
  EXPECT_TRUE(script.Done());

  ExpectPage(Shot(first), kPage1);
  // Rows 22 and 23 are blank on blue until page 2 covers them.
  for (int row : {22, 23}) {
    EXPECT_EQ(Text(Shot(first), row, 1, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(Shot(first).At(row, 1).bg, 1) << row;
  }
  ExpectPage(Shot(second), kPage2);
  // The last key doesn't clear the screen; page 2 is still there on return.
  ExpectPage(ctx.screen, kPage2);
}

TEST_F(InstructionsTest, TheStatusRowsRestWhileThePagesShow) {
  // The traps have to be in place, or the absence of status writes below would prove nothing.
  door::InstallEventTraps(ctx);
  Type("x", 7000);
  Type("x", 7000);
  ShowInstructions(ctx);
  EXPECT_EQ(TimeLeftWrites(), 1);  // only the clear's: no tick ran while the pages showed
  EXPECT_EQ(Text(ctx.screen, 25, 62, 18), "[F1] Return to BBS");
  // After the pages the rows run again, from the first caption.
  Type("y");
  // Reading one key the ordinary way brings the second write, so the pause ended with
  // ShowInstructions and the traps still work.
  door::GetKey(ctx);
  EXPECT_EQ(TimeLeftWrites(), 2);
  EXPECT_EQ(Text(ctx.screen, 25, 62, 18), "[F1] Return to BBS");
}

// These lines hold one byte for each screen column, borders included, unlike the UTF-8 rows above.
// A line of another length would shift or break the frame.
TEST(InstructionPageTest, EveryLineIsEightyBytes) {
  for (int page : {1, 2}) {
    const std::vector<std::string> lines = InstructionPage(page);
    // The counts must match kPage1 and kPage2, whose rows are compared with the screen.
    EXPECT_EQ(lines.size(), page == 1 ? 21u : 23u);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 80u);
  }
}

}  // namespace
}  // namespace screens

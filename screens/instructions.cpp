/*
 * Builds the two instruction pages as framed 80-column lines and shows them one after the other.
 * The page texts hold only what stands inside the frame; PageLines adds borders and padding, and
 * PrintPage puts the lines on the screen from the top row. InstructionPage gives the same lines
 * without a caller, so what is checked is what is drawn.
 */
#include <string>
#include <vector>

#include "door/core/colours.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "screens/cp437_text.h"
#include "screens/instruction_texts.h"
#include "screens/screens.h"

namespace screens {
namespace {

// The inner texts of the two pages, one per row from row 2; "=" marks the separator row
// and an empty text an empty row. The borders are added around them.
const std::vector<std::string_view> kPage1 = {
    "                   T A V I - O N    I N S T R U C T I O N S            pg 1/2",
    "=",
    "",
    "    PLAY:  When the playing screen appears, you will begin with 10 cards",
    "    lettered 'A' through 'J' and randomly numbered.  The numbers range from",
    "    1 to 50.  The goal is to switch cards until the numbers are in ascending",
    "    order, with the 'A' card being the smallest number and the 'J' card",
    "    being the largest.  Also, try to form sets of '3 in a row' consecutive",
    "    cards.  Once all cards are in ascending order, and at least one set of",
    "    '3 in a row' has been formed, the hand is finished.",
    "",
    "    Press <ENTER> to draw a card.  Though there are 50 cards in the deck, you",
    "    you will only have 15 in your draw pile.  You may switch the new draw",
    "    card with one of the ten which are lettered 'A' through 'J' by typing",
    "    in the letter position and pressing <ENTER>.  By drawing and switching",
    "    cards, try to get the ten cards in ascending order.  Try to get three",
    "    of the cards in consecutive order, too, as this is worth extra points.",
    "",
    "                            <Press any key>",
};

// These 21 texts and the two borders make 23 rows, against 19 texts and 21 rows for page 1. Keep
// this page at least as long as page 1, or the last rows of page 1 stay visible below it.
const std::vector<std::string_view> kPage2 = {
    "                   T A V I - O N    I N S T R U C T I O N S            pg 2/2",
    "=",
    "",
    "    If you don't want to use the draw card, just press <ENTER> to discard.",
    "    If you want to stop before you use all the cards, type 'F' and <ENTER>.",
    "",
    "    Your final score for the hand will be displayed.  If you want to play",
    "    another hand, type 'Y' and press <ENTER>.  Type 'Q' to quit.",
    "",
    "    SCORING:  You earn 20 points for each card whose number is greater than",
    "    the card below it.  You earn 100 points for each set of '3 in a row'.",
    "    You are credited with 5 points for each unused card in the draw pile.",
    "    When you are finished, if you have played a 'perfect game' (all cards in",
    "    ascending order, and have at least one set of '3 in a row' you are",
    "    awarded an extra 100 points; 5 in a row earns 200; 7 in a row: 300.",
    "",
    "    BONUS ROUND:  You can WAGER up to 100 points on a BONUS ROUND if you",
    "    score 400 or more on your hand!  You never know what you'll be asked",
    "    to do, to earn your bonus points...  :)",
    "",
    "    The high scoring player of each day gets another 100 points for that day.",
};

// 78 columns and one border character on each side fill the 80 columns of a row.
constexpr int kInner = 78;
constexpr int kPageFg = door::kLightGreen, kPageBg = door::kBlue;

std::vector<std::string> PageLines(const std::vector<std::string_view>& inner) {
  std::vector<std::string> lines;
  // The line is repeated as UTF-8 and converted afterwards: each double line is three bytes in the
  // source and one byte in the result, so the row comes out at 80 bytes.
  lines.push_back(Cp437("╔" + Repeat("═", kInner) + "╗"));
  for (std::string_view text : inner) {
    if (text == "=") {
      lines.push_back(Cp437("╠" + Repeat("═", kInner) + "╣"));
      continue;
    }
    std::string middle(text);
    // Pads by bytes, which equals columns only because the page texts are plain ASCII; a text with
    // other characters would have to go through Cp437 first. A text longer than 78 characters is
    // cut here without notice.
    middle.resize(kInner, ' ');
    lines.push_back(Cp437("║") + middle + Cp437("║"));
  }
  lines.push_back(Cp437("╚" + Repeat("═", kInner) + "╝"));
  return lines;
}

void PrintPage(door::DoorContext& ctx, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // Screen rows and columns count from 1, so lines[0] goes to row 1, column 1.
    door::PrintAt(ctx, lines[i], kPageFg, kPageBg, 1 + static_cast<int>(i), 1);
  }
}

}  // namespace

std::vector<std::string> InstructionPage(int page) {
  // Any number other than 1 gives page 2.
  return PageLines(page == 1 ? kPage1 : kPage2);
}

void ShowInstructions(door::DoorContext& ctx) {
  // Clears in the page's own background, so the rows below the box match it.
  door::ClearScreen(ctx, kPageBg);
  // Lives until the function returns, so it covers the waits on both pages.
  door::StatusRowsPaused paused(ctx);
  PrintPage(ctx, InstructionPage(1));
  door::GetKey(ctx);
  // Page 2 is two rows longer and covers page 1 without a clear in between.
  PrintPage(ctx, InstructionPage(2));
  // Keeps page 2 up until a key comes; which key it was does not matter.
  door::GetKey(ctx);
}

}  // namespace screens

/*
 * Draws the screen a hand is played on and can bring a hand in progress back onto it. The fixed
 * part is collected once into a list of placed texts, where order matters because later texts
 * cover earlier ones, and is kept as one block for every drawing. A redraw takes two calls in
 * order: DrawPlayScreen wipes the screen and prints the block, then RestorePlayValues fills the
 * empty places from CallState, which it only reads.
 */
#include "game/play_screen.h"

#include <array>
#include <span>
#include <string_view>

#include "door/core/colours.h"
#include "door/core/util.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/output.h"
#include "game/cards.h"
#include "screens/cp437_text.h"

namespace game {
namespace {

using screens::Cp437;
using screens::Repeat;

constexpr int kFrameFg = door::kMagenta;
using door::kBlack;
using door::kBlue;
constexpr int kValueFg = door::kYellow;

std::vector<door::BlockText> BuildPlayScreenTexts() {
  std::vector<door::BlockText> texts;
  // The frame rows fill all 80 columns, blanks included, so they must come first; added later they
  // would wipe out the panel, rack and boxes inside them.
  for (int row = 1; row <= 22; ++row) texts.push_back({row, 1, FrameRow(row), kFrameFg, kBlack});

  // The left panel; the highlighted "<ENTER>" follows its line.
  const door::BlockText panel[] = {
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
      {18, 5, "Press  <ENTER>  to Draw Card", 2, 0},
      {18, 12, "<ENTER>", 10, 0},
      {19, 5, " Also <ENTER> to discard it.", 2, 0},
      {20, 5, "S Scores     I Instructions", 2, 0},
      {21, 5, "Q Quit       R Redraw Screen", 2, 0},
  };
  texts.insert(texts.end(), std::begin(panel), std::end(panel));

  // The fanned rack: J at the back (upper left), A in front (lower right).
  const struct {
    int row, col;
    const char* text;
  } rack[] = {
      {4, 38, "┌────────┐"},
      {5, 38, "│  ┌────────┐"},
      {6, 38, "│J │  ┌────────┐"},
      {7, 38, "│  │I │  ┌────────┐"},
      {8, 38, "│  │  │H │  ┌────────┐"},
      {9, 38, "│  │  │  │G │  ┌────────┐"},
      {10, 38, "└──│  │  │  │F │  ┌────────┐"},
      {11, 41, "└──│  │  │  │E │  ┌────────┐"},
      {12, 44, "└──│  │  │  │D │  ┌────────┐"},
      {13, 47, "└──│  │  │  │C │  ┌────────┐"},
      {14, 50, "└──│  │  │  │B │        │"},
      {15, 53, "└──│  │  │  │A       │"},
      {16, 56, "└──│  │  │        │"},
      {17, 59, "└──│  │        │"},
      {18, 62, "└──│        │"},
      {19, 65, "└────────┘"},
  };
  for (const auto& line : rack) texts.push_back({line.row, line.col, Cp437(line.text), 1, 7});

  const std::string boxTop = Cp437("┌────────┐");
  const std::string boxSide = Cp437("│        │");
  const std::string boxBottom = Cp437("└────────┘");
  // The DISCARDS box, rows 2-8 at column 66.
  const std::string discards[] = {boxTop,  boxSide, boxSide,  Cp437("│DISCARDS│"),
                                  boxSide, boxSide, boxBottom};
  for (int i = 0; i < 7; ++i) texts.push_back({2 + i, 66, discards[i], 3, 1});
  // The DRAW box, rows 15-21 at column 37.
  const std::string draw[] = {boxTop,  boxSide, boxSide,  Cp437("│  DRAW  │"),
                              boxSide, boxSide, boxBottom};
  // The label is the fourth of seven entries, so it lands in row 15 + 3 = 18.
  for (int i = 0; i < 7; ++i) texts.push_back({15 + i, 37, draw[i], 14, 6});

  texts.push_back({2, 36, "The deck has cards # 1 - 50.", 6, 0});
  const std::string largest = "LARGEST";
  // One letter a row makes the word read downwards: rows 4 to 10, beside the back card J.
  for (size_t i = 0; i < largest.size(); ++i) {
    texts.push_back({4 + static_cast<int>(i), 36, std::string(1, largest[i]), 6, 0});
  }
  const std::string smallest = "SMALLEST";
  for (size_t i = 0; i < smallest.size(); ++i) {
    texts.push_back({13 + static_cast<int>(i), 77, std::string(1, smallest[i]), 6, 0});
  }
  texts.push_back({21, 48, "Keep track of your cards left.", 6, 0});
  return texts;
}

}  // namespace

// The line is put together first and turned into code page 437 last, one byte a column: 2 blanks +
// border + 30 + divider + 45 + border = 80. Rows 3, 10 and 17 carry a rule across the left panel
// only.
std::string FrameRow(int row) {
  std::string line;
  if (row == 1) {
    line = "  ╔" + Repeat("═", 30) + "╦" + Repeat("═", 45) + "╗";
  } else if (row == 22) {
    line = "  ╚" + Repeat("═", 30) + "╩" + Repeat("═", 45) + "╝";
  } else if (row == 3 || row == 10 || row == 17) {
    line = "  ╠" + Repeat("═", 30) + "╣" + std::string(45, ' ') + "║";
  } else {
    line = "  ║" + std::string(30, ' ') + "║" + std::string(45, ' ') + "║";
  }
  return Cp437(line);
}

const door::TextBlock& PlayScreenBlock() {
  static const door::TextBlock block(BuildPlayScreenTexts());
  return block;
}

std::string PlayDate(const std::string& dateText, const std::string& StatusFlags) {
  std::string date = dateText;
  // "05-17-2024" with "09" in the flags becomes "05-09-2024". If either text is too short, the
  // date stays as it came.
  if (date.size() >= 5 && StatusFlags.size() >= 8) date.replace(3, 2, StatusFlags.substr(6, 2));
  return date;
}

void DrawPlayScreen(door::DoorContext& ctx) {
  door::ClearScreen(ctx, kBlue);
  door::PrintBlock(ctx, PlayScreenBlock());
}

void RestorePlayValues(door::DoorContext& ctx, const CallState& call) {
  const std::string date = PlayDate(door::DateText(ctx.clock.Now()), call.StatusFlags);
  // Day 1 gives column 21, day 2 column 26. A player line that ends before its column counts as
  // "0", so the hand shown is 1; a stored "2" shows hand 3.
  const size_t handsColumn = 5 * static_cast<size_t>(call.Day()) + 16;  // counted from 1
  const std::string_view handsDigit =
      call.PlayerLine.size() >= handsColumn
          ? std::string_view(call.PlayerLine).substr(handsColumn - 1, 1)
          : "0";
  const std::string hand = door::NumberText(door::TextNumber(handsDigit) + 1);
  // One less than the number of cards ScoreRackValues gives pile credit for, which is kLastDrawPos
  // + 1 - DeckPos.
  const std::string cardsLeft = door::NumberText(kLastDrawPos - call.DeckPos);
  const std::string_view rack = call.RackText;

  // Every value in one step, in the order they have always been printed. Values read
  // from the player file are printed as they are, never as markup (literal).
  std::array<door::PlacedText, 26> values;
  size_t count = 0;
  // The array must hold the longest case: ten single values with "Yes!", eleven for the rack (card
  // A twice) and one for each discard cell. Enlarge it when adding a value. Since add takes views,
  // the strings behind them are locals that live until PrintTexts.
  const auto add = [&](std::string_view text, int fg, int row, int col, bool literal = false,
                       int bg = kBlack) { values[count++] = {text, fg, bg, row, col, literal}; };
  add(date, kValueFg, 4, 19);
  add(call.TodaysHigh, 9, 5, 19, true);
  add(call.TodaysHighName, 9, 6, 11, true);
  // Eighteen characters from column 16 end at column 33, just before the frame's divider in column
  // 34.
  add(std::string_view(ctx.UserName).substr(0, 18), kValueFg, 7, 16, true);
  add(call.DayTotal, kValueFg, 8, 19, true);
  add(hand, kValueFg, 9, 10);
  add(call.TurnsPerDay, kValueFg, 9, 16);
  // The flag tells only that a set was made, not how many, so an earlier "YES! YES!" comes back as
  // this one word.
  if (call.Flag(kFlagSetMade) == 'Y') add("Yes!", 2, 14, 22);
  add(call.HandScore, kValueFg, 15, 23);
  add(cardsLeft, kValueFg, 16, 18);
  // The discard follows the rack's numbers in the same text; "00" stands for none. A RackText
  // shorter than 22 characters makes substr throw.
  const std::string_view lastDiscard = rack.substr(22, 2);
  if (lastDiscard != "00") {
    for (const auto& cell : kDiscardCells)
      add(lastDiscard, door::kLightGrey, cell.row, cell.col, false, kBlue);
  }
  for (int card = 1; card <= kRackCards; ++card) {
    const std::string_view text = rack.substr(2 * static_cast<size_t>(card) - 2, 2);
    const CellPosition cell = CardCell(card);
    // ScoreRack reads the card numbers back from these screen cells, so a cell left out or
    // misplaced here would change the next score.
    add(text, 6, cell.row, cell.col, false, 7);
    if (card == 1) add(text, 6, kCardASecondCell.row, kCardASecondCell.col, false, 7);
  }
  door::PrintTexts(ctx, std::span(values.data(), count));
}

}  // namespace game

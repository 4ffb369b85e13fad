// The cards of a hand: the shuffle, the deal, drawing, switching, discarding and the
// command loop, checked on the play screen.
#include "game/cards.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "door/runtime/output.h"
#include "game/play_screen.h"
#include "game_fixture.h"

namespace game {
namespace {

using testing::DeckOf;
using testing::GameTest;

// Cards as RackText and the screen hold them: two characters each.
std::string Cards(std::initializer_list<int> numbers) {
  std::string text;
  for (int n : numbers) text += CardText(n);
  return text;
}

TEST(CardForKeyTest, LettersAndDigitsPickTheirCard) {
  const struct {
    const char* key;
    int card;
  } cases[] = {{"A", 1}, {"E", 5}, {"J", 10}, {"1", 1}, {"9", 9}, {"0", 10},
               {"K", 0}, {"N", 0}, {"\r", 0}, {" ", 0}, {"", 0},  {"AB", 0}};
  for (const auto& c : cases) EXPECT_EQ(CardForKey(c.key), c.card) << "key '" << c.key << "'";
}

TEST(CardsLeftTest, TwoDigitsThenOneDigitBetweenBlanks) {
  const struct {
    int deckPos;
    const char* text;
  } cases[] = {{11, "14"}, {15, "10"}, {16, " 9 "}, {24, " 1 "}, {25, " 0 "}};
  for (const auto& c : cases) EXPECT_EQ(CardsLeftAfterDraw(c.deckPos), c.text) << c.deckPos;
}

TEST(CardTextTest, TwoCharactersRightAligned) {
  EXPECT_EQ(CardText(7), " 7");
  EXPECT_EQ(CardText(10), "10");
  EXPECT_EQ(CardText(50), "50");
}

TEST(ShuffleDeckTest, EveryDealIsAPermutationAndEveryNumberReachesEveryRackPosition) {
  door::Random random(2024);
  bool seen[50][kRackCards] = {};
  for (int deal = 0; deal < 4000; ++deal) {
    const DeckCards deck = ShuffleDeck(random);
    std::set<int> numbers(deck.begin(), deck.end());
    ASSERT_EQ(numbers.size(), 50u);
    ASSERT_EQ(*numbers.begin(), 1);
    ASSERT_EQ(*numbers.rbegin(), 50);
    for (int position = 0; position < kRackCards; ++position)
      seen[deck[position] - 1][position] = true;
  }
  for (int number = 1; number <= 50; ++number) {
    for (int position = 0; position < kRackCards; ++position) {
      EXPECT_TRUE(seen[number - 1][position]) << number << " never at position " << position + 1;
    }
  }
}

TEST(ShuffleDeckTest, TheSequenceGoesOnBetweenDeals) {
  door::Random random(99);
  EXPECT_NE(ShuffleDeck(random), ShuffleDeck(random));
}

class HandTest : public GameTest {
 protected:
  void StartHand(const DeckCards& deck) {
    decks.push_back(deck);
    DrawPlayScreen(ctx);
    call.RackText = std::string(24, '0');
    DealHand(ctx, call);
  }
  void ExpectCell(const door::ScreenImage& screen, CellPosition cell, const std::string& text,
                  int fg, int bg) {
    EXPECT_EQ(Text(screen, cell.row, cell.col, 2), text) << cell.row << "," << cell.col;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(screen.At(cell.row, cell.col + i).fg, fg) << cell.row << "," << cell.col + i;
      EXPECT_EQ(screen.At(cell.row, cell.col + i).bg, bg) << cell.row << "," << cell.col + i;
    }
  }
};

TEST_F(HandTest, DealShowsTheRackInBrownOnGreyAndFillsThePile) {
  StartHand(DeckOf({7, 12, 3, 44, 28, 9, 50, 1, 33, 19}, {5, 41}));
  const int expected[] = {7, 12, 3, 44, 28, 9, 50, 1, 33, 19};
  for (int card = 1; card <= kRackCards; ++card) {
    ExpectCell(Screen(), CardCell(card), CardText(expected[card - 1]), 6, 7);
  }
  ExpectCell(Screen(), kCardASecondCell, " 7", 6, 7);
  EXPECT_EQ(call.RackText,
            " 712 34428 950 13319"
            "0000");  // written out by hand
  EXPECT_EQ(call.DeckPos, 10);
  EXPECT_EQ(call.DrawPile[0], " 5   ");
  EXPECT_EQ(call.DrawPile[1], "41   ");
  EXPECT_EQ(Text(16, 18, 3), "   ");  // "Cards Left:" stays empty until the first draw
}

TEST_F(HandTest, SwitchIntoCardAUpdatesBothCellsAndSendsTheOldCardToDiscards) {
  StartHand(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {1}));
  const int atSwitch = Type("\r1");
  Type("F");
  ReadCommand(ctx, call);

  // While the caller decides: the drawn card in the DRAW box, the prompt.
  const door::ScreenImage& deciding = Screen(atSwitch + 1);
  for (const auto& cell : kDrawCells) ExpectCell(deciding, cell, " 1", 14, 6);
  EXPECT_EQ(Text(deciding, 13, 6, 13), "SWITCH WITH? ");
  EXPECT_EQ(Text(deciding, 16, 18, 2), "  ");

  ExpectCell(Screen(), CardCell(1), " 1", 4, 7);
  ExpectCell(Screen(), kCardASecondCell, " 1", 4, 7);
  for (const auto& cell : kDiscardCells) ExpectCell(Screen(), cell, "50", 9, 1);
  for (const auto& cell : kDrawCells) ExpectCell(Screen(), cell, "  ", 6, 6);
  EXPECT_EQ(Text(13, 5, 16), " DRAW CARD?     ");
  EXPECT_EQ(Text(16, 18, 2), "14");
  EXPECT_EQ(call.RackText, Cards({1, 45, 40, 35, 30, 25, 20, 15, 10, 5}) + "  50");
  EXPECT_EQ(call.HandState(), 'F');
}

// The caller presses Escape at "SWITCH WITH? ", then "a" three seconds later: the Escape
// key is over by then, so "a" switches card A.
TEST_F(HandTest, EscapeThenALaterLetterSwitchesTheCard) {
  link->ReadKeysAsALine();
  StartHand(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {1}));
  Type("\r\x1b");
  script.Add({door::testing::ScriptedWaiter::Target::Caller, "a", 3000});
  ++steps;
  Type("F");
  ReadCommand(ctx, call);
  ExpectCell(Screen(), CardCell(1), " 1", 4, 7);
  for (const auto& cell : kDiscardCells) ExpectCell(Screen(), cell, "50", 9, 1);
  EXPECT_EQ(call.HandState(), 'F');
}

TEST_F(HandTest, TheSwitchedOutCardIsTakenFromTheScreenCell) {
  StartHand(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {1}));
  // Something else has written over card C's cell: the screen is what counts.
  door::PrintAt(ctx, "77", 6, 7, CardCell(3).row, CardCell(3).col);
  Type("\rcF");
  ReadCommand(ctx, call);
  for (const auto& cell : kDiscardCells) ExpectCell(Screen(), cell, "77", 9, 1);
  EXPECT_EQ(call.RackText.substr(22, 2), "77");
  EXPECT_EQ(call.RackText.substr(4, 2), " 1");
}

TEST_F(HandTest, EnterDiscardsInLightGreyAndOtherKeysOnlyRepeatThePrompt) {
  StartHand(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {1, 2}));
  // "N", "K" and a blank mean nothing at "SWITCH WITH? "; Enter discards.
  Type("\rNK \r");
  const int secondDraw = Type("\r");
  Type("0F");
  ReadCommand(ctx, call);

  const door::ScreenImage& afterDiscard = Screen(secondDraw);
  for (const auto& cell : kDiscardCells) ExpectCell(afterDiscard, cell, " 1", 7, 1);
  EXPECT_EQ(CardsShown(afterDiscard), Cards({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}));
  EXPECT_EQ(Text(afterDiscard, 16, 18, 2), "14");

  // "0" picks card J.
  ExpectCell(Screen(), CardCell(10), " 2", 4, 7);
  for (const auto& cell : kDiscardCells) ExpectCell(Screen(), cell, " 5", 9, 1);
  EXPECT_EQ(Text(16, 18, 2), "13");
}

TEST_F(HandTest, CommandKeysReturnTheirLetterAndOthersAreIgnored) {
  const struct {
    const char* keys;
    char letter;
    int deckPos;  // after the keys
  } cases[] = {
      {"S", 'S', 10}, {"i", 'I', 10},     {"r", 'R', 10},    {"f", 'F', 10},
      {"Q", 'Q', 10}, {"NxZ-Q", 'Q', 10}, {"y\rF", 'F', 11}, {"\r\rR", 'R', 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    StartHand(testing::PlainDeck());
    call.SetHandState('N');
    Type(c.keys);
    ReadCommand(ctx, call);
    EXPECT_EQ(call.HandState(), c.letter);
    EXPECT_EQ(call.DeckPos, c.deckPos);
    EXPECT_TRUE(script.Done());
  }
}

TEST_F(HandTest, AWholeHandDrawnSwitchedAndDiscardedToTheFifteenthCard) {
  StartHand(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5},
                   {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18}));
  // Draw i takes steps 2(i-1) (the command) and 2(i-1)+1 (switch or discard).
  Type(
      "\r1"
      "\rb"
      "\r\r"
      "\rC");
  for (int draw = 5; draw <= 14; ++draw) Type("\r\r");
  Type("\r0");
  ReadCommand(ctx, call);
  EXPECT_TRUE(script.Done());

  // After the first draw: 1 rising pair and the pile credit 5 x 15.
  const door::ScreenImage& afterFirst = Screen(2);
  EXPECT_EQ(Text(afterFirst, 16, 18, 2), "14");
  EXPECT_EQ(Text(afterFirst, 15, 23, 4), "95  ");
  // After the sixth draw: the count between blanks.
  EXPECT_EQ(Text(Screen(12), 16, 18, 3), " 9 ");
  // After the third draw (discarded with Enter).
  for (const auto& cell : kDiscardCells) ExpectCell(Screen(6), cell, " 3", 7, 1);

  // The end: rack 1 2 4 35 30 25 20 15 10 18, four rising pairs, no set, pile credit 5.
  EXPECT_EQ(call.HandState(), 'F');
  EXPECT_EQ(call.DeckPos, 25);
  EXPECT_EQ(CardsShown(Screen()), Cards({1, 2, 4, 35, 30, 25, 20, 15, 10, 18}));
  EXPECT_EQ(call.RackText, Cards({1, 2, 4, 35, 30, 25, 20, 15, 10, 18}) + "   5");
  EXPECT_EQ(call.HandScore, "85");
  EXPECT_EQ(Text(15, 23, 4), "85  ");
  EXPECT_EQ(Text(16, 18, 3), " 0 ");
  for (const auto& cell : kDiscardCells) ExpectCell(Screen(), cell, " 5", 9, 1);
  ExpectCell(Screen(), CardCell(10), "18", 4, 7);
  ExpectCell(Screen(), CardCell(4), "35", 6, 7);  // never switched: still as dealt
}

TEST_F(HandTest, ASetShowsYesAndABrokenSetTakesItsPointsButKeepsTheMark) {
  StartHand(DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5}, {11, 12, 13, 6}));
  Type("\rA\rB\rC");
  const int afterSet = Type("\rB");
  Type("R");
  ReadCommand(ctx, call);

  // 11 12 13 on A-C: three rising pairs, one set, pile credit 5 x 13.
  const door::ScreenImage& withSet = Screen(afterSet);
  EXPECT_EQ(Text(withSet, 14, 18, 4), "YES!");
  EXPECT_EQ(withSet.At(14, 18).fg, 10);
  EXPECT_EQ(Text(withSet, 15, 23, 4), "225 ");

  // 11 6 13: the set is gone, two rising pairs, pile credit 5 x 12.
  EXPECT_EQ(Text(14, 18, 4), "    ");
  EXPECT_EQ(call.HandScore, "100");
  EXPECT_EQ(call.Flag(kFlagSetMade), 'Y');
  EXPECT_EQ(call.HandState(), 'R');
}

TEST_F(HandTest, SetMessagesOverwriteOnlyTheirOwnColumns) {
  // 1 2 3 on A-C and 5 6 7 on D-F: two sets; then 11 12 13 on G-I: three. J stays 8,
  // so the rack never becomes perfect.
  StartHand(DeckOf({50, 48, 46, 44, 42, 40, 38, 36, 34, 8}, {1, 2, 3, 5, 6, 7, 11, 12, 13, 14}));
  Type("\rA\rB\rC\rD\rE\rF");
  const int twoSets = Type("\r");
  Type("G\rH\rI");
  const int threeSets = Type("\r");
  Type("\rR");  // 14 discarded: nothing changes on the rack
  ReadCommand(ctx, call);
  EXPECT_EQ(Text(Screen(twoSets), 14, 17, 12), " YES! YES!  ");
  // The three-set message starts one column to the left.
  EXPECT_EQ(Text(Screen(threeSets), 14, 17, 12), "-*- WOW! -*-");
  EXPECT_EQ(Screen(threeSets).At(14, 17).fg, 10);
}

}  // namespace
}  // namespace game

#include "game/cards.h"

#include <utility>
#include <vector>

#include "bonus/bonus_round.h"
#include "door/core/colours.h"
#include "door/core/text_block.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "game/scoring.h"

namespace game {
namespace {

// Colours of the cards (foreground, background).
constexpr int kDealtFg = door::kBrown, kDealtBg = door::kLightGrey;
constexpr int kSwitchedInFg = door::kRed, kSwitchedInBg = door::kLightGrey;
constexpr int kDrawnFg = door::kYellow, kDrawnBg = door::kBrown;
constexpr int kSwitchedOutFg = door::kLightBlue, kDiscardedFg = door::kLightGrey,
              kDiscardBg = door::kBlue;
constexpr int kPromptFg = door::kYellow, kPromptBg = door::kBlack;

constexpr std::string_view kSwitchPrompt = "SWITCH WITH? ";
constexpr CellPosition kPromptCell{13, 6};

// What a draw prints after the caller's answer, as one step.
using AnswerTexts = door::PlacedTexts<8>;

// The card in the DISCARDS box's two number cells.
void AddDiscardCells(AnswerTexts& texts, std::string_view card, int fg) {
  for (const auto& cell : kDiscardCells) texts.Add({card, fg, kDiscardBg, cell.row, cell.col});
}

// A rack card's text in its number cell (card A: in both of its cells).
template <size_t N>
void AddRackCard(door::PlacedTexts<N>& texts, int card, std::string_view text, int fg, int bg) {
  const CellPosition cell = CardCell(card);
  texts.Add({text, fg, bg, cell.row, cell.col});
  if (card == 1) texts.Add({text, fg, bg, kCardASecondCell.row, kCardASecondCell.col});
}

// The texts that empty the DRAW box (blank number cells).
std::vector<door::BlockText> EmptyDrawBoxTexts() {
  std::vector<door::BlockText> texts;
  for (const auto& cell : kDrawCells)
    texts.push_back({cell.row, cell.col, "  ", kDrawnBg, kDrawnBg});
  return texts;
}

// After a discard or a switch: the prompt back to "DRAW CARD?" and the DRAW box emptied.
std::vector<door::BlockText> DrawPromptTexts() {
  std::vector<door::BlockText> texts = {{13, 6, std::string(27, ' '), kPromptFg, kPromptBg},
                                        {13, 5, " DRAW CARD?     ", kPromptFg, kPromptBg}};
  for (door::BlockText& text : EmptyDrawBoxTexts()) texts.push_back(std::move(text));
  return texts;
}

const door::TextBlock& DrawPromptBlock() {
  static const door::TextBlock block(DrawPromptTexts());
  return block;
}

// After a discard: the DRAW box emptied and the prompt line's "SWITCH WITH?" cleared, then
// the draw prompt's texts (one block: the same bytes and cells as the two one after the
// other).
const door::TextBlock& DiscardedBlock() {
  static const door::TextBlock block = [] {
    std::vector<door::BlockText> texts = EmptyDrawBoxTexts();
    texts.push_back({13, 6, std::string(23, ' '), kPromptFg, kPromptBg});
    for (door::BlockText& text : DrawPromptTexts()) texts.push_back(std::move(text));
    return door::TextBlock(texts);
  }();
  return block;
}

// Puts a card's two characters at `at` in RackText (the ten cards, the drawn card and
// the last discard, two characters each).
void PutRackCard(CallState& call, size_t at, std::string_view card) {
  // Two characters overwrite in place and keep RackText 24 long. A text of another length goes
  // through replace, which moves whatever stands behind it.
  if (card.size() == 2 && at + 2 <= call.RackText.size()) {
    call.RackText[at] = card[0];
    call.RackText[at + 1] = card[1];
  } else {
    call.RackText.replace(at, 2, card);
  }
}

}  // namespace

DeckCards ShuffleDeck(door::Random& random) {
  DeckCards deck{};
  // Starting from 1 to 50 and only swapping keeps each card number in the deck exactly once.
  for (int i = 0; i < 50; ++i) deck[i] = i + 1;
  for (int j = 0; j < 50; ++j) {
    const int k = door::RandomRange(random, 1, 50) - 1;
    std::swap(deck[j], deck[k]);
  }
  return deck;
}

int CardForKey(std::string_view key) {
  if (key.size() != 1) return 0;
  const char c = key[0];
  if (c >= 'A' && c <= 'J') return c - 'A' + 1;
  if (c >= '1' && c <= '9') return c - '0';
  if (c == '0') return 10;
  return 0;
}

std::string CardsLeftAfterDraw(int deckPos) {
  const int left = kLastDrawPos - deckPos;
  // From the sixth draw on, blanks on both sides cover the two-digit numbers.
  if (deckPos > 15 && left >= 0 && left <= 9) return {' ', static_cast<char>('0' + left), ' '};
  std::string text = door::NumberText(left);
  if (deckPos > 15) text = " " + text + " ";
  return text;
}

void DealHand(door::DoorContext& ctx, CallState& call) {
  call.Deck = call.deckMaker(call.Random());
  call.DeckPos = kRackCards;
  door::PlacedTexts<kRackCards + 1> dealt;
  for (int card = 1; card <= kRackCards; ++card) {
    PutRackCard(call, static_cast<size_t>(2 * card - 2), CardText(call.Deck[card - 1]));
  }
  for (int card = 1; card <= kRackCards; ++card) {
    AddRackCard(dealt, card, std::string_view(call.RackText).substr(2 * card - 2, 2), kDealtFg,
                kDealtBg);
  }
  door::PrintTexts(ctx, dealt.View());
  for (int i = 1; i <= kDrawPileCards; ++i) {
    call.DrawPile[i - 1] = CardText(call.Deck[kRackCards + i - 1]) + "   ";
  }
}

void DrawCard(door::DoorContext& ctx, CallState& call, door::PrintStep& answerStep) {
  ++call.DeckPos;
  call.DrawnCard = call.DrawPile[call.DeckPos - kRackCards - 1].substr(0, 2);
  PutRackCard(call, 20, call.DrawnCard);
  // The card in the DRAW box's two cells and the question, one step.
  door::PlacedTexts<3> drawn;
  for (const auto& cell : kDrawCells) {
    drawn.Add({call.DrawnCard, kDrawnFg, kDrawnBg, cell.row, cell.col});
  }
  drawn.Add({kSwitchPrompt, kPromptFg, kPromptBg, kPromptCell.row, kPromptCell.col});
  door::PrintTexts(ctx, drawn.View());

  AnswerTexts answer;
  for (;;) {
    const std::string key = door::UpperAscii(door::GetKey(ctx));
    if (key == "\r") {
      AddDiscardCells(answer, call.DrawnCard, kDiscardedFg);
      PutRackCard(call, 22, call.DrawnCard);
      answer.Add(door::BlockInPlace(DiscardedBlock()));  // with the draw prompt
      break;
    }
    const int card = CardForKey(key);
    if (card == 0) {  // the question is shown again
      door::PrintAt(ctx, kSwitchPrompt, kPromptFg, kPromptBg, kPromptCell.row, kPromptCell.col);
      continue;
    }
    // The old card is what the screen shows at the card's cell, not what RackText held.
    const CellPosition cell = CardCell(card);
    const char shown[2] = {static_cast<char>(ctx.screen.CharAt(cell.row, cell.col)),
                           static_cast<char>(ctx.screen.CharAt(cell.row, cell.col + 1))};
    PutRackCard(call, 22, std::string_view(shown, 2));
    PutRackCard(call, 2 * static_cast<size_t>(card) - 2, call.DrawnCard);
    AddRackCard(answer, card, call.DrawnCard, kSwitchedInFg, kSwitchedInBg);
    AddDiscardCells(answer, std::string_view(call.RackText).substr(22, 2), kSwitchedOutFg);
    answer.Add(door::BlockInPlace(DrawPromptBlock()));
    break;
  }
  const std::string cardsLeft = CardsLeftAfterDraw(call.DeckPos);
  answer.Add({cardsLeft, kPromptFg, kPromptBg, 16, 18});
  answerStep.Print(answer.View());
  PutRackCard(call, 20, "  ");
}

void ReadCommand(door::DoorContext& ctx, CallState& call) {
  const char letter = call.HandState();
  if (letter == 'S' || letter == 'I' || letter == 'R') call.SetHandState('N');
  door::PrintAt(ctx, "  ", kPromptFg, kPromptBg, 13, 18);
  const std::string& defaultKeys = door::DefaultValidKeys();
  for (;;) {
    if (ctx.ValidKeys != defaultKeys) ctx.ValidKeys = defaultKeys;
    std::string key = door::UpperAscii(door::GetKey(ctx));
    if (key == "\r") key = "Y";
    if (key == "Y") {
      // The answer and the score in one step: the score is read back from the screen the
      // answer has changed.
      door::PrintStep answer(ctx);
      DrawCard(ctx, call, answer);
      ScoreRack(ctx, call, answer);
      answer.Finish();
      if (call.HandState() == 'P') {
        bonus::BonusRound(ctx, call.Random(), call.HandScore);
        return;
      }
      if (call.DeckPos == kLastDrawPos) {
        call.SetHandState('F');
        return;
      }
      continue;
    }
    if (key.size() == 1 && std::string_view("SQFIR").find(key[0]) != std::string_view::npos) {
      call.SetHandState(key[0]);
      return;
    }
    // Any other key, "N" included, does nothing.
  }
}

}  // namespace game

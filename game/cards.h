// The cards of one hand: the deal, the command loop, drawing, switching and discarding.
#pragma once

#include <string>
#include <string_view>

#include "game/call_state.h"

namespace door {
class DoorContext;
class PrintStep;
}  // namespace door

namespace game {

struct CellPosition {
  int row = 0;
  int col = 0;
};

// The number cell of rack card k (1 = A .. 10 = J): row 15 - k, column 69 - 3k.
constexpr CellPosition CardCell(int card) {
  return {15 - card, 69 - 3 * card};
}
// Card A's second number cell, near its lower-right corner.
inline constexpr CellPosition kCardASecondCell{18, 72};
// The DISCARDS box's number cells and the DRAW box's.
inline constexpr CellPosition kDiscardCells[2] = {{3, 67}, {7, 73}};
inline constexpr CellPosition kDrawCells[2] = {{16, 38}, {20, 44}};

// The card a key picks at "SWITCH WITH? " (already upper-cased): A-J, or 1-9 for A-I
// and 0 for J. 0 when the key picks no card.
int CardForKey(std::string_view key);
// The "Cards Left:" text after a draw: "14" ... "10", then " 9 " ... " 0 ".
std::string CardsLeftAfterDraw(int deckPos);

// Shuffles (through the call's deck maker), deals the rack and fills the draw pile.
void DealHand(door::DoorContext& ctx, CallState& call);
// The command loop of a hand; returns with the hand state letter in StatusFlags.
void ReadCommand(door::DoorContext& ctx, CallState& call);
// Draws the next card and lets the caller switch it into the rack or discard it. What the
// answer changes on the screen is printed as part of `answer`, a step the command loop
// goes on with (the score) and finishes.
void DrawCard(door::DoorContext& ctx, CallState& call, door::PrintStep& answer);

}  // namespace game

// Scoring the rack after every draw, and the end of a hand.
#pragma once

#include <array>
#include <string>

#include "game/call_state.h"

namespace door {
class DoorContext;
class PrintStep;
}  // namespace door

namespace game {

// The score of a rack as the numbers of cards A (first) to J (last) give it.
struct RackScore {
  int points = 0;     // the hand's score, pile credit included
  int ascending = 0;  // neighbouring pairs whose later card is greater (0..9)
  int sets = 0;       // sets of three in a row, counted as runs of 3-4 = 1, 5-6 = 2, ...
  bool perfect = false;
};

// Pure scoring of ten values after a draw (deckPos 11..25): 20 a rising pair, 100 a set,
// 100 more for a perfect rack (all nine pairs rising and a set), 5 x (26 - deckPos).
RackScore ScoreRackValues(const std::array<int, kRackCards>& values, int deckPos);
// The set message for a number of sets and the column it starts at (row 14); an empty
// text for no set.
struct SetMessage {
  std::string text;
  int col = 18;
};
const SetMessage& SetMessageFor(int sets);

// Scores the rack read back from the screen's number cells, shows the score and the set
// message, marks a set in StatusFlags position 9 and a perfect rack with letter "P". The
// score is printed as part of `step`, the draw's (the command loop finishes it).
void ScoreRack(door::DoorContext& ctx, CallState& call, door::PrintStep& step);

// Ends the hand: final score, the record in the player file, then another hand, the end
// of the day's turns, or the way out through the scoreboard and the farewell. Returns
// only when the caller plays on.
void EndHand(door::DoorContext& ctx, CallState& call);

}  // namespace game

// The bonus round: a wager of up to 100 points on one timed question.
#pragma once

#include <string>

namespace door {
class DoorContext;
class Random;
}  // namespace door

namespace bonus {

// Runs inside the play screen right after a draw made the rack perfect. Changes
// HandScore in place when a wager was won or lost; puts the side panel back.
// A missing or unreadable question file (or a question with a bad colour marker) is
// logged to ERROR.LOG like the error handler would, and no question is asked: the
// caller reads "No question today - your score stands." in the round's box.
void BonusRound(door::DoorContext& ctx, door::Random& random, std::string& HandScore);

}  // namespace bonus

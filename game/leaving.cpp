#include "game/leaving.h"

#include "game/tunes.h"
#include "standings/standings.h"

namespace game {

void LeaveGame(door::DoorContext& ctx, CallState& call) {
  call.leaving = true;
  // The scoreboard reads its bulletin request from the hand state letter, which the hand
  // loop clears after every hand: the call's own record of a hand decides it instead.
  call.SetHandState(call.handRecorded ? 'F' : 'N');
  standings::ShowScoreboard(ctx, call.StatusFlags, call.MonthTop);
  Farewell(ctx, call);
}

}  // namespace game

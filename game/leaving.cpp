#include "game/leaving.h"

#include "game/tunes.h"
#include "standings/standings.h"

namespace game {

void LeaveGame(door::DoorContext& ctx, CallState& call) {
  call.leaving = true;
  // The scoreboard reads its bulletin request from the hand state letter, which the hand
  // loop clears after every hand: a hand recorded in this call asks for the bulletin
  // whatever the letter says now. A call sent back by the sysop or gone ("Q") writes it
  // as well; a caller who leaves at the make-up offer without a hand leaves it alone.
  if (call.handRecorded) call.SetHandState('F');
  standings::ShowScoreboard(ctx, call.StatusFlags, call.MonthTop);
  Farewell(ctx, call);
}

}  // namespace game

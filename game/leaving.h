// Leaving the game once the call has begun: the scoreboard, then the farewell.
#pragma once

#include "game/call_state.h"

namespace door {
class DoorContext;
}

namespace game {

// The one way out of a call that has a player file: the scoreboard, then the farewell.
// The scoreboard writes the bulletin when this call recorded a hand, whichever way the
// caller leaves (after a hand, out of turns at the make-up offer, sent back by the
// sysop, or gone), and when the sysop sent the caller back or the caller is gone ("Q");
// a caller who leaves at the make-up offer without having recorded a hand leaves it alone.
[[noreturn]] void LeaveGame(door::DoorContext& ctx, CallState& call);

}  // namespace game

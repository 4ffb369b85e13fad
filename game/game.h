// The program's spine: the start-up of a call, the endless loop of hands and the
// return-to-BBS action (the sysop's F1 and carrier loss).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "door/runtime/startup.h"
#include "game/call_state.h"

namespace door {
class DoorContext;
}

namespace game {

// What a test may put in place of the real machinery; empty members mean the real thing.
struct GameHooks {
  // Replaces door::DoorStartup (configuration lines, drop file, caller's link).
  std::function<door::DoorConfig(door::DoorContext&)> doorStartup;
  // Replaces the shuffle, for fixed deals.
  DeckMaker deckMaker;
  // Replaces the seed taken from the time of day.
  std::optional<uint64_t> seed;
};

// TurnsPerDay from configuration line 8: one digit 1 to 9. A missing line raises 62.
std::string TurnsPerDayFromConfig(door::DoorContext& ctx, const door::DoorConfig& config);

// The start-up of a call, up to and including FindPlayer.
void StartUp(door::DoorContext& ctx, CallState& call, const door::CommandLine& commandLine,
             const GameHooks& hooks = {});
// The endless loop of hands; the program ends inside it (farewell or fatal path).
[[noreturn]] void PlayHands(door::DoorContext& ctx, CallState& call);
// The command loop of one dealt hand up to and including EndHand.
void PlayHand(door::DoorContext& ctx, CallState& call);
// After a hand: positions 1-4 and 9-10 cleared, turns left and day kept.
void ResetFlagsAfterHand(CallState& call);
// The return-to-BBS action: records a hand in progress and leaves through the
// scoreboard and the farewell; without a hand in progress the player file is not
// written, and the bulletin only when the call recorded a hand before.
[[noreturn]] void ReturnToBbs(door::DoorContext& ctx, CallState& call);

// The whole call: start-up, then hands until the program ends.
[[noreturn]] void RunGame(door::DoorContext& ctx, const door::CommandLine& commandLine,
                          const GameHooks& hooks = {});

}  // namespace game

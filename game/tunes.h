// The two tunes of a call: the start-up fanfare and the farewell that ends the program.
#pragma once

#include <string>
#include <string_view>

#include "game/call_state.h"

namespace door {
class DoorContext;
}

namespace game {

// The ANSI music texts sent to the caller (ESC ... byte 14).
extern const std::string_view kStartTuneRemote;
extern const std::string_view kFarewellTuneRemote;
// The tunes the console speaker plays when local music is on.
inline constexpr std::string_view kStartTuneLocal = "T 120 L16 MN o3 B B L4 o4 C";
inline constexpr std::string_view kFarewellTuneLocal =
    "T 60 MS o3 L16 f f L10 g L16 e c ML L8 E D L8 C ";
// The closing screen's line, 36 characters.
inline constexpr std::string_view kFarewellLine = " Paradise by the dashboard light... ";
// The wait of one light-show step.
inline constexpr int kLightShowStepMs = 40;

// True when LocalMusic reads as the number 1.
bool LocalMusicOn(const door::DoorContext& ctx);

// The fanfare once per call, after the title screen.
void PlayStartTune(door::DoorContext& ctx);
// The closing tune and light show; closes the caller's link and ends the program.
[[noreturn]] void Farewell(door::DoorContext& ctx);
// The farewell of a call: marks it begun first, so that the return-to-BBS action (the
// sysop's F1, a hang-up) coming during it only finishes it and sends nothing twice.
[[noreturn]] void Farewell(door::DoorContext& ctx, CallState& call);
// The farewell's last steps: the closing line once more in plain colour, the caller's
// link closed, the program ended.
[[noreturn]] void FinishFarewell(door::DoorContext& ctx);

}  // namespace game

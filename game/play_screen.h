// The play screen: its fixed part and the redraw of a hand in progress.
#pragma once

#include <string>
#include <vector>

#include "door/core/text_block.h"
#include "game/call_state.h"

namespace door {
class DoorContext;
}

namespace game {

// The 80-column frame row 1..22 (code page 437).
std::string FrameRow(int row);
// The fixed part in drawing order (code page 437): frame, left panel, rack, DISCARDS box,
// DRAW box, side texts; built once, drawn as one step.
const door::TextBlock& PlayScreenBlock();
// The play date: the date text MM-DD-YYYY with its day digits replaced by StatusFlags 7-8.
std::string PlayDate(const std::string& dateText, const std::string& StatusFlags);

// Clears the screen and draws the fixed part, values left empty.
void DrawPlayScreen(door::DoorContext& ctx);
// Puts every value of the hand in progress back after DrawPlayScreen.
void RestorePlayValues(door::DoorContext& ctx, const CallState& call);

}  // namespace game

// The play screen: its fixed part and the redraw of a hand in progress.
#pragma once

#include <string>
#include <vector>

#include "game/call_state.h"

namespace door {
class DoorContext;
}

namespace game {

// One fixed text of the play screen, as code page 437 bytes.
struct ScreenText {
  int row = 0;
  int col = 0;
  std::string text;
  int fg = 0;
  int bg = 0;
};

// The 80-column frame row 1..22 (code page 437).
std::string FrameRow(int row);
// Every item of the fixed part in drawing order: frame, left panel, rack, DISCARDS box,
// DRAW box, side texts.
const std::vector<ScreenText>& PlayScreenTexts();
// The play date: the date text MM-DD-YYYY with its day digits replaced by StatusFlags 7-8.
std::string PlayDate(const std::string& dateText, const std::string& StatusFlags);

// Clears the screen and draws the fixed part, values left empty.
void DrawPlayScreen(door::DoorContext& ctx);
// Puts every value of the hand in progress back after DrawPlayScreen.
void RestorePlayValues(door::DoorContext& ctx, const CallState& call);

}  // namespace game

// The sysop's status rows 24 and 25: drawing them (afresh for ClearScreen, or what a
// status tick changed), the hints of StatHint.txt and the sysop keys F2 to F4. When a
// tick falls due and when the keys are serviced is the event owner's (door/runtime/events.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/core/music.h"
#include "door/core/util.h"

namespace door {

class DoorContext;

// The library identification text on row 25, column 2.
inline constexpr std::string_view kLibraryIdentification = "TAVI-ON-GO door library for Linux";

// The four captions of row 25, counter 1..4.
const std::string& SysopCaption(int counter);

// Loads up to 100 lines of StatHint.txt (missing file: none) into the status state.
// A file that exists but cannot be read raises its error.
void LoadHints(DoorContext& ctx, const std::string& path = "StatHint.txt");

// The status rows at the start of a call: the captions from the first, the hints of
// StatHint.txt loaded (LoadHints) and the first hint shown drawn from `random`.
void StartStatusRows(DoorContext& ctx, Random& random);

// Draws both rows afresh: the user's name, the library identification, the F1 caption
// and the time left (the hint area blank).
void DrawStatusRows(DoorContext& ctx);

// One tick's count: 3 more seconds (a minute off TimeLeft every 60).
void CountStatusTick(DoorContext& ctx);
// CountStatusTick, and the rows marked for drawing with the minutes as they stand now.
void AdvanceStatusTick(DoorContext& ctx);
// Draws what the last tick marked: the time left, the next caption (local only), the
// hint area blanked and, once a minute, the next hint (or its note in ERROR.LOG when it
// cannot be shown).
void DrawDueStatusRows(DoorContext& ctx);

// A warning of the call's limits in the hint area of row 24, which the caller sees too;
// hints stay away while it is there. ShowLimitNotice("") takes it away.
void ShowLimitNotice(DoorContext& ctx, const std::string& text);

// F2 and F3: five minutes more or less (shown at the next tick).
void TimeUp(DoorContext& ctx);
void TimeDown(DoorContext& ctx);
// F4: switches the local music and gives the two tones that say which way (rising: on).
std::vector<ToneEvent> ToggleLocalMusic(DoorContext& ctx);

}  // namespace door

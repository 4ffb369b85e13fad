// The presentation screens: the title screen and the two instruction pages.
#pragma once

namespace door {
class DoorContext;
}

namespace screens {

// The title, version and teaser; waits for any key. The status update is stopped
// while it shows (sysop keys and the carrier are still serviced).
void TitleScreen(door::DoorContext& ctx);
// The two pages of rules, each left with a key; the status update is stopped meanwhile.
void ShowInstructions(door::DoorContext& ctx);

}  // namespace screens

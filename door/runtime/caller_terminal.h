// What the caller's terminal is sent: its character set, and whether ANSI music goes to
// it. Chosen at start-up by switches or the drop file (or by asking the terminal, see
// terminal_probe.h) and kept in the door context for the call
// (door/runtime/caller_terminal_state.h).
#pragma once

#include <string_view>

#include "door/runtime/caller_terminal_state.h"

namespace door {

class DoorContext;

// Takes one of the switches of CallerTerminalSwitches (already in upper case); false when
// it is none of them (a /CHARSET= with a name CallerCharsetFromName does not know
// included).
bool TakeCallerTerminalSwitch(std::string_view upper, CallerTerminalSwitches& switches);
// The character-set switch that stands for a character set.
CallerTerminalSwitches::Charset SwitchCharsetFor(CallerCharset charset);

// Sets the caller's terminal up once the link is open: asks the terminal when /AUTO
// says so, then fixes the character set of the door's output and of the caller's keys,
// and the music. Asked, a screen smaller than 80 x 24 is told of once
// (TellOfSmallScreen). Nothing happens in local mode.
void SetUpCallerTerminal(DoorContext& ctx, const CallerTerminalSwitches& switches);

// Sends an ANSI music text (ESC [ ... SO) to the caller, followed by SI, which puts a
// terminal that does not play music back in its normal character set. Nothing when the
// caller gets no music or no caller is connected. The first ESC [ M music to a CTerm
// terminal goes after ESC [ = 2 M (kCtermMusicModeM); EndCallerTerminal
// (door/runtime/close_door.h) gives it its default mode back at the end.
void SendAnsiMusic(DoorContext& ctx, std::string_view music);

inline constexpr char kShiftIn = '\x0f';

}  // namespace door

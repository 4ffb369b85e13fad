// Closing the door on every way out: the caller's terminal given its modes back, the
// caller's output sent and drained, the link closed, the speaker stopped, the console
// restored.
#pragma once

namespace door {

class DoorContext;

// At the end of the call: a CTerm terminal put in music mode 2 gets its default mode
// back (ESC [ = 1 M), once. Nothing otherwise, and nothing without a caller.
void EndCallerTerminal(DoorContext& ctx);

// Ends the caller's terminal's modes (EndCallerTerminal), sends what is still gathered
// for the caller, drains the link (up to drainMs), closes it,
// stops the speaker and restores the console. Each step is attempted whatever the one
// before it did; nothing escapes.
void CloseDoor(DoorContext& ctx, int drainMs) noexcept;

}  // namespace door

// Closing the door on every way out: the caller's terminal given its modes back and its
// colours reset, the caller's output sent and drained, the link closed, the speaker
// stopped, the console restored.
#pragma once

namespace door {

class DoorContext;

// At the end of the call: a CTerm terminal put in music mode 2 gets its default mode
// back (ESC [ = 1 M), once. Nothing otherwise, and nothing without a caller.
void EndCallerTerminal(DoorContext& ctx);

// The caller's last bytes, after everything else the call sends: the terminal's modes
// given back (EndCallerTerminal), then the reset of colours and attributes (ESC [ 0 m), so
// that what the board shows next, or the client's own words once the line is closed, is
// not in the door's last colour. Nothing in local mode or once the link is closed (every
// way out closes it after these).
void SendLastBytes(DoorContext& ctx);

// Sends the last bytes and what is still gathered for the caller, drains the link (up to
// drainMs), closes it, stops the speaker and restores the console. Each step is attempted
// whatever the one before it did; nothing escapes.
void CloseDoor(DoorContext& ctx, int drainMs) noexcept;

}  // namespace door

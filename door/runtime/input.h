// Key and line input from both keyboards (local first) and the timed Pause,
// each a loop over the event owner's wait step (door/runtime/events.h).
#pragma once

#include <string>

namespace door {

class DoorContext;

// Waits for a key in ValidKeys from the local keyboard or the caller and returns it
// exactly as typed (Enter is "\r"). Type-ahead is flushed on entry and after every
// rejected key. The status tick runs only while it waits. Once the caller is gone it
// runs the return-to-BBS action, and inside that action it returns at once with the
// key that leaves the screen; so it does once a limit of the call has run out (the idle
// limit, /IDLE=MINUTES, is watched in every key wait: events.h).
std::string GetKey(DoorContext& ctx);
// Edits a line of at most maxLen characters after the prompt in EditText; the answer
// is left in EditText. Backspace (8 or 127) and Enter always work.
void InputLine(DoorContext& ctx, int row, int col, int promptFg, int promptBg, int inputFg,
               int inputBg, int maxLen);
// Waits for `seconds` changes of the wall clock's rounded seconds (n-1 to n seconds).
void Pause(DoorContext& ctx, int seconds);

// The answer a wait gives inside the return-to-BBS action: the key of ValidKeys that
// leaves a screen ("N", then "n", then Enter, then the first key).
std::string LeavingKey(const DoorContext& ctx);

}  // namespace door

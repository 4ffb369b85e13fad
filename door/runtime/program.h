// Running a door program: the one place where the program's end, the fatal path and
// the terminal restore meet.
#pragma once

#include <functional>

#include "door/runtime/close_door.h"

namespace door {

class DoorContext;

// Runs `body`. ProgramEnd gives its status (a body that returns gives 0); a DoorError
// (and bad_alloc as 7, out_of_range as 9, overflow_error as 6, anything else as the
// unlisted 51) takes the fatal path, status 1. The gathered output is sent, the link
// drained (up to 3 s) and closed, the speaker stopped and the console restored on every
// way out. Nothing escapes. Returns the exit status.
int RunDoorProgram(DoorContext& ctx, const std::function<void()>& body);

}  // namespace door

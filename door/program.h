// Running a door program: the one place where the program's end, the fatal path and
// the terminal restore meet.
#pragma once

#include <functional>

namespace door {

class DoorContext;

// Runs `body`. ProgramEnd gives its status; a DoorError (and bad_alloc as 7, out_of_range
// as 9, overflow_error as 6) takes the fatal path. The link is drained and closed and the
// console restored on every way out. Returns the exit status.
int RunDoorProgram(DoorContext& ctx, const std::function<void()>& body);

}  // namespace door

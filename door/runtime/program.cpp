// main()'s wrapper: every way out of a door program passes here.
#include "door/runtime/program.h"

#include <new>
#include <stdexcept>

#include "door/runtime/context.h"
#include "door/runtime/errors.h"

namespace door {
namespace {

constexpr int kDrainAtExitMs = 3000;

// Turns every outcome of FatalError into an exit status: the one a ProgramEnd carries, or 1 if it
// returns or throws anything else, so RunDoorProgram still reaches CloseDoor.
int TakeFatalPath(DoorContext& ctx, int number) {
  try {
    FatalError(ctx, number);
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (...) {
  }
  return 1;
}

}  // namespace

int RunDoorProgram(DoorContext& ctx, const std::function<void()>& body) {
  int status = 0;
  try {
    body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const DoorError& error) {
    // Set before the fatal path runs; an error without a text leaves the current EditText alone.
    if (!error.EditText().empty()) ctx.EditText = error.EditText();
    status = TakeFatalPath(ctx, error.Number());
  } catch (const std::bad_alloc&) {
    status = TakeFatalPath(ctx, kOutOfMemory);
  } catch (const std::out_of_range&) {
    status = TakeFatalPath(ctx, kSubscriptOutOfRange);
  } catch (const std::overflow_error&) {
    status = TakeFatalPath(ctx, kOverflow);
  } catch (...) {
    status = TakeFatalPath(ctx, kInternalError);
  }
  // Every branch above falls through to here, whether the body returned or threw.
  CloseDoor(ctx, kDrainAtExitMs);
  return status;
}

}  // namespace door

#include "door/runtime/close_door.h"

#include "door/runtime/caller_terminal.h"
#include "door/runtime/context.h"
#include "door/runtime/screen_write.h"

namespace door {

void CloseDoor(DoorContext& ctx, int drainMs) noexcept {
  try {
    EndCallerTerminal(ctx);
  } catch (...) {
  }
  try {
    FlushScreen(ctx);
  } catch (...) {
  }
  try {
    ctx.Link().DrainOutput(drainMs);
  } catch (...) {
  }
  try {
    ctx.Link().ComClose();
  } catch (...) {
  }
  try {
    ctx.Speaker().Stop();
  } catch (...) {
  }
  try {
    ctx.console.Restore();
  } catch (...) {
  }
}

}  // namespace door

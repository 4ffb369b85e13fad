/*
 * Ends a call in a fixed order: the last sequences are sent and flushed while the link is open,
 * then the link is drained and closed. CloseDoor guards each step separately, so a throw skips
 * only the rest of that step.
 */
#include "door/runtime/close_door.h"

#include "door/runtime/context.h"
#include "door/runtime/screen_write.h"

namespace door {

void EndCallerTerminal(DoorContext& ctx) {
  CallerTerminal& terminal = ctx.callerTerminal;
  if (!terminal.ctermMusicModeSet) return;
  // Cleared before the link check and the send, so a repeated call sends nothing, even after a
  // throw.
  terminal.ctermMusicModeSet = false;
  if (ctx.ComPort == 0 || !ctx.Link().IsOpen()) return;
  SendUnfollowed(ctx, kCtermMusicModeDefault);
}

void SendLastBytes(DoorContext& ctx) {
  EndCallerTerminal(ctx);
  if (ctx.ComPort == 0 || !ctx.Link().IsOpen()) return;
  SendUnfollowed(ctx, "\x1b[0m");
}

void CloseDoor(DoorContext& ctx, int drainMs) noexcept {
  try {
    SendLastBytes(ctx);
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

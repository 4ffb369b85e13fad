#include "door/runtime/terminal_probe.h"

#include <optional>

#include "door/core/caller_keys.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/screen_write.h"

namespace door {

CallerCharset CharsetFromProbeColumn(int col) {
  // One cell for the two bytes: the terminal decoded them as one UTF-8 character.
  return col == 2 ? CallerCharset::Utf8 : CallerCharset::Cp437;
}

CallerCharset ProbeCallerCharset(DoorContext& ctx) {
  CallerLink& link = ctx.Link();
  CallerKeyReader* keys = link.Keys();
  if (keys == nullptr) return CallerCharset::Cp437;
  keys->TakeCursorReport();  // only an answer to this probe counts
  SendUnfollowed(ctx, kCharsetProbe);
  const int64_t deadline = ctx.clock.MonotonicMs() + kProbeAnswerMs;
  std::optional<CursorReport> report;
  for (;;) {
    ServiceLocalKeys(ctx);
    link.ComCharsWaiting();  // reads what has come, through the key reader
    report = keys->TakeCursorReport();
    if (report || !link.IsOpen() || IsCallerGone(ctx)) break;
    if (ctx.clock.MonotonicMs() >= deadline) break;
    // A key wait: the answer is what the caller's side sends.
    WaitStep(ctx, deadline, WaitKind::Key, /*ticksRun=*/false);
  }
  SendUnfollowed(ctx, kCharsetProbeErase);
  return report ? CharsetFromProbeColumn(report->col) : CallerCharset::Cp437;
}

}  // namespace door

#include "door/sound.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "door/context.h"
#include "door/input.h"
#include "door/music.h"

namespace door {
namespace {

// Hands the entries to the speaker and, in foreground mode, waits for as long as they
// take (whether or not a device plays them).
void Perform(DoorContext& ctx, const std::vector<ToneEvent>& events) {
  if (events.empty()) return;
  ctx.Speaker().Submit(events);
  if (!ctx.music.foreground) return;
  double milliseconds = std::min(std::round(TotalSeconds(events) * 1000.0), double{INT_MAX});
  if (milliseconds >= 1) ShortWait(ctx, static_cast<int>(milliseconds));
}

}  // namespace

void PlayMusic(DoorContext& ctx, std::string_view text) {
  Perform(ctx, ParseMusic(text, ctx.music));
}

void SoundTone(DoorContext& ctx, double frequencyHz, double ticks) {
  Perform(ctx, {ToneForTicks(frequencyHz, ticks)});
}

}  // namespace door

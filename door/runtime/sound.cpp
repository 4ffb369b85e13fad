/*
 * Turns a music text or a single tone into tone events, both played through PlayTones.
 */
#include "door/runtime/sound.h"

#include "door/core/music.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"

namespace door {

void PlayMusic(DoorContext& ctx, std::string_view text) {
  // Parsing with ctx.music lets a mode set here last into later calls.
  PlayTones(ctx, ParseMusic(text, ctx.music));
}

void SoundTone(DoorContext& ctx, double frequencyHz, double ticks) {
  PlayTones(ctx, {ToneForTicks(frequencyHz, ticks)});
}

}  // namespace door

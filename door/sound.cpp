/*
 * Turns music text or a single tone into a tone list and hands it to PlayTones for playing.
 */
#include "door/sound.h"

#include "door/context.h"
#include "door/events.h"
#include "door/music.h"

namespace door {

void PlayMusic(DoorContext& ctx, std::string_view text) {
  PlayTones(ctx, ParseMusic(text, ctx.music));
}

void SoundTone(DoorContext& ctx, double frequencyHz, double ticks) {
  PlayTones(ctx, {ToneForTicks(frequencyHz, ticks)});
}

}  // namespace door

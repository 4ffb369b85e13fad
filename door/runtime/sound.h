// The door's sound operations: music texts and tones with the foreground/background
// rule. Foreground music takes its full time through the door's own wait (sysop keys
// serviced, virtual time in tests); background music plays while the program goes on.
#pragma once

#include <string_view>

namespace door {

class DoorContext;

// Plays a music text on the console speaker (MF/MB inside it switch the mode, which
// lasts). In foreground mode the call returns when the music has played.
void PlayMusic(DoorContext& ctx, std::string_view text);
// A tone of `frequencyHz` for `ticks` of 1/18.2 second, under the current mode.
void SoundTone(DoorContext& ctx, double frequencyHz, double ticks);

}  // namespace door

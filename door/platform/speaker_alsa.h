// The local speaker on ALSA: the square wave of the music played on a thread of its own.
#pragma once

#include <memory>

#include "door/ports/speaker.h"

namespace door {

// ALSA square-wave output; the device is opened on first use, and when that fails the
// output stays silent.
std::unique_ptr<SpeakerOutput> MakeAlsaSpeaker();

}  // namespace door

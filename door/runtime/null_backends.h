// The back ends that do nothing: no caller link (local mode), no speaker, no console
// terminal. The door context starts with the first two; a run without a terminal uses
// the headless console.
#pragma once

#include <memory>

#include "door/ports/console.h"
#include "door/ports/link.h"
#include "door/ports/speaker.h"

namespace door {

// Local mode: nothing is sent or received, the carrier is never lost.
std::unique_ptr<CallerLink> MakeNoLink();

// No terminal: the image stays in memory only, no keys.
std::unique_ptr<LocalConsole> MakeHeadlessConsole();

// Discards everything (tests, and runs without sound).
std::unique_ptr<SpeakerOutput> MakeSilentSpeaker();

}  // namespace door

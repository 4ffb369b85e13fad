// The console speaker: where the door's tone lists go to be played (the ALSA square
// wave, or silence).
#pragma once

#include <memory>
#include <vector>

#include "door/core/music.h"

namespace door {

class SpeakerOutput {
 public:
  virtual ~SpeakerOutput() = default;
  // Queues the entries; they play in order on the speaker's own thread. Returns at once.
  // (Waiting for foreground music is the door's business: see PlayMusic in sound.h.)
  virtual void Submit(const std::vector<ToneEvent>& events) = 0;
  // Stops and discards what is queued (at exit).
  virtual void Stop() {}
};

}  // namespace door

// The console speaker: plays tone lists as a square wave through ALSA ("default")
// on its own thread when a device opens, silent otherwise. Tones at or above half the
// sample rate play as silence of the same length.
#pragma once

#include <memory>
#include <vector>

#include "door/music.h"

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

// ALSA square-wave output; the device is opened on first use, and when that fails the
// output stays silent.
std::unique_ptr<SpeakerOutput> MakeAlsaSpeaker();
// Discards everything (tests, and runs without sound).
std::unique_ptr<SpeakerOutput> MakeSilentSpeaker();

}  // namespace door

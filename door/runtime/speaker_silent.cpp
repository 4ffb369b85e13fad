#include "door/runtime/null_backends.h"

namespace door {
namespace {

// Takes every entry and plays nothing; the door still waits for foreground music.
class SilentSpeaker final : public SpeakerOutput {
 public:
  void Submit(const std::vector<ToneEvent>&) override {}
};

}  // namespace

std::unique_ptr<SpeakerOutput> MakeSilentSpeaker() {
  return std::make_unique<SilentSpeaker>();
}

}  // namespace door

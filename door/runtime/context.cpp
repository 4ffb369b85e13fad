#include "door/runtime/context.h"

#include <utility>

#include "door/core/caller_keys.h"
#include "door/runtime/null_backends.h"

namespace door {

const std::string& DefaultValidKeys() {
  // The double quote and the vertical bar are left out on purpose: the bar starts a
  // colour marker and the quote would end a BASIC string in the files.
  static const std::string keys = std::string(
                                      "1234567890abcdefghijklmnopqrstuvwxyz "
                                      "ABCDEFGHIJKLMNOPQRSTUVWXYZ-=_+\\/?><,.;:']}[{`~!@#$%^&*()") +
                                  '\r';
  return keys;
}

DoorContext::DoorContext(Clock& clockService, LocalConsole& consoleService, Waiter& waiterService)
    : clock(clockService),
      console(consoleService),
      waiter(waiterService),
      link_(MakeNoLink()),
      speaker_(MakeSilentSpeaker()) {}

void DoorContext::SetLink(std::unique_ptr<CallerLink> link) {
  link_ = link ? std::move(link) : MakeNoLink();
  if (CallerKeyReader* keys = link_->Keys()) {
    keys->UseTimer([&doorClock = clock] { return doorClock.MonotonicMs(); });
  }
}

void DoorContext::SetSpeaker(std::unique_ptr<SpeakerOutput> speaker) {
  speaker_ = speaker ? std::move(speaker) : MakeSilentSpeaker();
}

}  // namespace door

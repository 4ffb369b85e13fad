// A waiter for scenario tests that keeps the screen as it stood each time a scripted
// step (a key, a sysop key, a hang-up) was delivered: what the caller saw when typing.
#pragma once

#include <functional>
#include <vector>

#include "door/core/screen_image.h"
#include "door/ports/waiter.h"
#include "testing/harness.h"

namespace game::testing {

using door::testing::ScriptedWaiter;

// Passes every wait to the script and keeps a copy of the screen each time a scripted
// step is delivered: Shot(i) is what the screen showed when step i (from 0) came.
class RecordingWaiter final : public door::Waiter {
 public:
  explicit RecordingWaiter(ScriptedWaiter& script) : script_(script) {}
  void Watch(const door::ScreenImage& screen) { screen_ = &screen; }
  short Wait(const door::WaitSources& sources, int64_t deadlineMs, door::WaitKind kind) override {
    const size_t before = script_.Remaining();
    const short events = script_.Wait(sources, deadlineMs, kind);
    if (script_.Remaining() < before) shots_.push_back(*screen_);
    if (afterEachWait) afterEachWait(kind);
    return events;
  }
  bool HangupSignalled() const override { return script_.HangupSignalled(); }
  const std::vector<door::ScreenImage>& Shots() const { return shots_; }

  // Runs after every wait, when the time of that wait has passed: a test presses a key at
  // a moment the script cannot name (the instant a pause has run its course).
  std::function<void(door::WaitKind)> afterEachWait;

 private:
  ScriptedWaiter& script_;
  const door::ScreenImage* screen_ = nullptr;
  std::vector<door::ScreenImage> shots_;
};

}  // namespace game::testing

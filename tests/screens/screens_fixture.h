// A scripted call for the presentation screens: fake link, virtual clock, keys one per
// wait, and the screen kept as it stood when each key came.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../game/recording_waiter.h"
#include "door/core/dropfile.h"
#include "door/runtime/context.h"
#include "screens/cp437_text.h"
#include "testing/harness.h"

namespace screens::testing {

class ScreensTest : public ::testing::Test {
 protected:
  explicit ScreensTest(bool remote = true)
      : script(clock, console), waiter(script), ctx(clock, console, waiter) {
    if (remote) {
      auto fake = std::make_unique<door::testing::FakeLink>();
      link = fake.get();
      ctx.SetLink(std::move(fake));
      ctx.ComPort = 1;
      script.SetLink(link);
    }
    waiter.Watch(ctx.screen);
    ctx.UserName = door::CallerNameField("John Smith");
  }

  // How many times the caller was sent the time left (the clear, then once per tick).
  int TimeLeftWrites() const {
    int count = 0;
    const std::string& sent = link->Sent();
    for (size_t at = sent.find("Time Left:"); at != std::string::npos;
         at = sent.find("Time Left:", at + 1)) {
      ++count;
    }
    return count;
  }
  int Type(std::string_view keys, int64_t afterMs = 0) {
    const int first = steps;
    for (char c : keys) {
      script.Add({door::testing::ScriptedWaiter::Target::Caller, std::string(1, c), afterMs});
      afterMs = 0;
      ++steps;
    }
    return first;
  }
  int Sysop(door::LocalKey key, int64_t afterMs = 0) {
    script.Add({door::testing::ScriptedWaiter::Target::Sysop, std::move(key), afterMs});
    return steps++;
  }
  const door::ScreenImage& Shot(int index) const {
    if (static_cast<size_t>(index) >= waiter.Shots().size()) {
      ADD_FAILURE() << "step " << index << " was never delivered";
      return ctx.screen;
    }
    return waiter.Shots()[static_cast<size_t>(index)];
  }
  static std::string Text(const door::ScreenImage& screen, int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(screen.At(row, col + i).ch);
    return text;
  }
  // `length` cells from (row, col) as readable UTF-8.
  static std::string Glyphs(const door::ScreenImage& screen, int row, int col, int length) {
    return Utf8FromCp437(Text(screen, row, col, length));
  }

  door::testing::TempWorkDir dir;
  door::testing::VirtualClock clock{door::WallTime{2026, 3, 10, 14, 0, 0, 0}};
  door::testing::FakeConsole console;
  door::testing::ScriptedWaiter script;
  game::testing::RecordingWaiter waiter;
  door::DoorContext ctx;
  door::testing::FakeLink* link = nullptr;
  int steps = 0;
};

}  // namespace screens::testing

// Shared set-up of the game core's tests: a scripted call (fake link, virtual clock,
// scripted keys) whose waiter keeps the screen as it stood when each scripted step came,
// fixed deals, and a whole call run through the real start-up with the drop file
// replaced (the fake link is already in place).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "door/core/dropfile.h"
#include "door/core/screen_image.h"
#include "door/runtime/context.h"
#include "door/runtime/events.h"
#include "door/runtime/startup.h"
#include "game/call_state.h"
#include "game/cards.h"
#include "game/game.h"
#include "recording_waiter.h"
#include "screens/cp437_text.h"
#include "testing/harness.h"

namespace game::testing {

using door::testing::ScriptedWaiter;

// A deck whose rack is `rack` (card A first) and whose draw pile starts with `pile`; the
// remaining numbers follow in rising order, so every deck is a permutation of 1..50.
inline DeckCards DeckOf(std::initializer_list<int> rack, std::initializer_list<int> pile) {
  std::vector<int> order(rack);
  order.insert(order.end(), pile.begin(), pile.end());
  for (int n = 1; n <= 50; ++n) {
    if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
  }
  DeckCards deck{};
  std::copy_n(order.begin(), 50, deck.begin());
  return deck;
}

// A rack falling from A to J and a pile of small numbers: nothing rises by accident.
inline DeckCards PlainDeck() {
  return DeckOf({50, 45, 40, 35, 30, 25, 20, 15, 10, 5},
                {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18});
}

class GameTest : public ::testing::Test {
 protected:
  GameTest() : script(clock, console), waiter(script), ctx(clock, console, waiter) {
    auto fake = std::make_unique<door::testing::FakeLink>();
    link = fake.get();
    ctx.SetLink(std::move(fake));
    ctx.ComPort = 1;
    script.SetLink(link);
    waiter.Watch(ctx.screen);
    ctx.UserName = door::CallerNameField("John Smith");
    call.random.emplace(12345);
    call.deckMaker = [this](door::Random&) {
      if (decks.empty()) return PlainDeck();
      DeckCards deck = decks.front();
      decks.pop_front();
      return deck;
    };
  }

  // Scripts caller keys, one step each; returns the index of the first step.
  int Type(std::string_view keys) {
    const int first = steps;
    for (char c : keys) {
      script.Add({ScriptedWaiter::Target::Caller, std::string(1, c), 0});
      ++steps;
    }
    return first;
  }
  // A sysop key or a hang-up, `afterMs` of virtual time after the first wait that sees it.
  int Sysop(door::LocalKey key, int64_t afterMs = 0) {
    script.Add({ScriptedWaiter::Target::Sysop, std::move(key), afterMs});
    return steps++;
  }
  int HangUp(int64_t afterMs = 0) {
    script.Add({ScriptedWaiter::Target::Hangup, {}, afterMs});
    return steps++;
  }

  // The screen as it stood when step `index` came (the live screen for -1).
  const door::ScreenImage& Screen(int index = -1) const {
    if (index < 0) return ctx.screen;
    const auto& shots = waiter.Shots();
    if (static_cast<size_t>(index) >= shots.size()) {
      ADD_FAILURE() << "step " << index << " was never delivered";
      return ctx.screen;
    }
    return shots[static_cast<size_t>(index)];
  }
  static std::string Text(const door::ScreenImage& screen, int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(screen.At(row, col + i).ch);
    return text;
  }
  std::string Text(int row, int col, int length) const {
    return Text(ctx.screen, row, col, length);
  }
  // A row as readable UTF-8.
  static std::string Row(const door::ScreenImage& screen, int row) {
    return screens::Utf8FromCp437(Text(screen, row, 1, 80));
  }
  // The ten rack numbers as shown, card A first, two characters each.
  static std::string CardsShown(const door::ScreenImage& screen) {
    std::string all;
    for (int card = 1; card <= kRackCards; ++card) {
      const CellPosition cell = CardCell(card);
      all += Text(screen, cell.row, cell.col, 2);
    }
    return all;
  }

  // Runs a whole call: the real start-up with configuration line 8 `turnsLine`, the drop
  // file taken as read (`timeLeft` minutes, the limits of `limits`). Returns the end status.
  int RunCall(const std::string& turnsLine = "3") {
    GameHooks hooks;
    hooks.doorStartup = [this, turnsLine](door::DoorContext& context) {
      context.TimeLeft = timeLeft;
      door::SetCallLimits(context, limits.idleMinutes, limits.timeLimit);
      return door::DoorConfig{{"0", "", "", "", "", "0", "DOOR.SYS", turnsLine}};
    };
    hooks.deckMaker = call.deckMaker;
    hooks.seed = 12345;
    door::CommandLine commandLine;
    commandLine.configPath = "tavi.cfg";
    try {
      return door::testing::RunUntilEnd([&] { RunGame(ctx, commandLine, hooks); });
    } catch (const door::testing::DoorHung&) {
      std::string shown;
      for (int row = 1; row <= 25; ++row) shown += Row(ctx.screen, row) + "\n";
      ADD_FAILURE() << "the door waits for a key the script does not give; the screen:\n" << shown;
      return -2;
    }
  }

  // The caller's record in the player file (its line 2), or "" when there is none.
  std::string PlayerRecord() const {
    const std::string file = dir.Read("TAVIPLAY.DAT");
    const size_t headerEnd = file.find('\n');
    if (headerEnd == std::string::npos) return {};
    const size_t end = file.find_first_of("\r\n", headerEnd + 1);
    return file.substr(headerEnd + 1,
                       end == std::string::npos ? std::string::npos : end - headerEnd - 1);
  }
  // The hands digit and the four-column day total of `day` in the caller's record.
  std::string DaySlot(int day) const {
    const std::string record = PlayerRecord();
    const size_t column = 5 * static_cast<size_t>(day) + 16;
    return record.size() >= column + 4 ? record.substr(column - 1, 5) : "";
  }

  door::testing::TempWorkDir dir;
  door::testing::VirtualClock clock{door::WallTime{2026, 3, 10, 14, 0, 0, 0}};
  door::testing::FakeConsole console;
  ScriptedWaiter script;
  RecordingWaiter waiter;
  door::DoorContext ctx;
  door::testing::FakeLink* link = nullptr;  // owned by ctx
  CallState call;
  std::deque<DeckCards> decks;
  int steps = 0;
  int timeLeft = 45;
  door::CommandLine limits;  // only its /IDLE= and /TIMELIMIT are used
};

}  // namespace game::testing

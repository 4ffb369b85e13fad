// stream_capture: one scripted call of the real game on the test harness (virtual clock,
// fake link, scripted keys, a fixed deal) with the given caller switches, printing every
// byte the caller got, cut at each key: what the caller's terminal showed when that key
// came. Deterministic, so two runs with different switches can be compared screen for
// screen (tests/e2e/test_compact_stream.py).
//
//   stream_capture [--columns=N] [SWITCHES...]     e.g. /COMPACT /UTF8
//
// --columns=N: the caller's screen is N columns wide, as a BBSDEV.DRP would say.
//
// Output, for each screen: a line "== NAME LENGTH", then LENGTH bytes, then a newline.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/ports/waiter.h"
#include "door/runtime/caller_terminal.h"
#include "door/runtime/context.h"
#include "door/runtime/startup.h"
#include "game/game.h"
#include "testing/harness.h"

namespace {

using door::testing::ScriptedWaiter;

// The key of each step and the name of the screen it answers.
struct Step {
  const char* screen;
  const char* key;
};
constexpr Step kSteps[] = {
    {"title", "x"},
    {"play screen", "\r"},
    {"draw", "A"},
    {"switch", "R"},
    {"redraw", "I"},
    {"instructions page 1", "\r"},
    {"instructions page 2", "\r"},
    {"play screen after the instructions", "S"},
    {"scoreboard", "q"},
    {"play screen after the scoreboard", nullptr},  // then the line drops
};

// Passes every wait to the script and notes how many bytes the caller had when each
// scripted step came.
class CuttingWaiter final : public door::Waiter {
 public:
  CuttingWaiter(ScriptedWaiter& script, const door::testing::FakeLink*& link)
      : script_(script), link_(link) {}
  short Wait(const door::WaitSources& sources, int64_t deadlineMs, door::WaitKind kind) override {
    const size_t before = script_.Remaining();
    const size_t sent = link_->Sent().size();
    const short events = script_.Wait(sources, deadlineMs, kind);
    if (script_.Remaining() < before) cuts.push_back(sent);
    return events;
  }
  bool HangupSignalled() const override { return script_.HangupSignalled(); }
  std::vector<size_t> cuts;

 private:
  ScriptedWaiter& script_;
  const door::testing::FakeLink*& link_;
};

// A rack falling from A to J and a pile of small numbers.
game::DeckCards Deck(door::Random&) {
  const int order[] = {50, 45, 40, 35, 30, 25, 20, 15, 10, 5};
  game::DeckCards deck{};
  int at = 0;
  for (int card : order) deck[static_cast<size_t>(at++)] = card;
  for (int n = 1; n <= 50; ++n) {
    if (n % 5 != 0) deck[static_cast<size_t>(at++)] = n;
  }
  return deck;
}

int Run(std::vector<std::string> switches) {
  std::optional<int> columns;
  constexpr std::string_view kColumns = "--columns=";
  if (!switches.empty() && switches.front().starts_with(kColumns)) {
    columns = std::stoi(switches.front().substr(kColumns.size()));
    switches.erase(switches.begin());
  }
  door::testing::TempWorkDir dir;
  door::testing::VirtualClock clock{door::WallTime{2026, 3, 10, 14, 0, 0, 0}};
  door::testing::FakeConsole console;
  ScriptedWaiter script(clock, console);
  const door::testing::FakeLink* watched = nullptr;
  CuttingWaiter waiter(script, watched);
  door::DoorContext ctx(clock, console, waiter);
  auto fake = std::make_unique<door::testing::FakeLink>();
  door::testing::FakeLink* link = fake.get();
  watched = link;
  ctx.SetLink(std::move(fake));
  ctx.ComPort = 1;
  ctx.UserName = "John Smith          ";
  script.SetLink(link);
  for (const Step& step : kSteps) {
    if (step.key != nullptr) script.Add({ScriptedWaiter::Target::Caller, step.key, 0});
  }
  script.Add({ScriptedWaiter::Target::Hangup, {}, 0});

  std::vector<std::string> args = {"tavi.cfg"};
  args.insert(args.end(), switches.begin(), switches.end());
  const door::CommandLine commandLine = door::ParseCommandLine(args);
  game::GameHooks hooks;
  // The drop file taken as read; the caller's terminal set up from the switches as the
  // real start-up does.
  hooks.doorStartup = [&commandLine, columns](door::DoorContext& context) {
    context.TimeLeft = 45;
    context.callerTerminal.columns = columns;
    door::SetUpCallerTerminal(context, commandLine.terminal);
    return door::DoorConfig{{"0", "", "", "", "", "0", "DOOR.SYS", "3"}};
  };
  hooks.deckMaker = Deck;
  hooks.seed = 12345;
  door::testing::RunUntilEnd([&] { game::RunGame(ctx, commandLine, hooks); });

  const std::string& sent = link->Sent();
  if (waiter.cuts.size() != std::size(kSteps)) {
    std::fprintf(stderr, "stream_capture: %zu of %zu steps were taken\n", waiter.cuts.size(),
                 std::size(kSteps));
    return 1;
  }
  size_t from = 0;
  for (size_t i = 0; i < waiter.cuts.size(); ++i) {
    const size_t to = waiter.cuts[i];
    std::printf("== %s %zu\n", kSteps[i].screen, to - from);
    std::fwrite(sent.data() + from, 1, to - from, stdout);
    std::printf("\n");
    from = to;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stream_capture: %s\n", error.what());
    return 1;
  }
}

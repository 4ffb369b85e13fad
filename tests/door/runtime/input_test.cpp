// Key and line input from both keyboards, the timed Pause, and the waits' way out once
// the caller is gone.
#include "door/runtime/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/output.h"
#include "door/runtime/status.h"
#include "testing/harness.h"

namespace door {
namespace {

using testing::FakeConsole;
using testing::FakeLink;
using testing::RunUntilEnd;
using testing::Scenario;
using testing::ScriptedWaiter;
using testing::VirtualClock;

// Printable ASCII has 95 characters with the space; without the double quote and the bar 93 are
// left, and Enter makes 94. The order is compared as well.
TEST(ValidKeys, DefaultIsTheNinetyThreeCharactersAndEnter) {
  const std::string expected =
      "1234567890abcdefghijklmnopqrstuvwxyz "
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ-=_+\\/?><,.;:']}[{`~!@#$%^&*()\r";
  EXPECT_EQ(DefaultValidKeys(), expected);
  EXPECT_EQ(DefaultValidKeys().size(), 94u);
  EXPECT_EQ(DefaultValidKeys().find('"'), std::string::npos);
  EXPECT_EQ(DefaultValidKeys().find('|'), std::string::npos);
}

// --- GetKey

struct GetKeyCase {
  const char* name;
  std::string validKeys;
  std::vector<std::string> arrivals;  // what the caller sends at each key wait
  std::string expected;
  size_t flushed;  // caller bytes thrown away
};

class GetKeyTest : public ::testing::TestWithParam<GetKeyCase> {};

// Each entry of arrivals comes at a key wait of its own, so a rejected key sends GetKey back to
// wait for the next entry. Done shows that no key was taken too early.
TEST_P(GetKeyTest, ReturnsTheFirstAcceptedKeyExactly) {
  const GetKeyCase& c = GetParam();
  Scenario s;
  s.ctx.ValidKeys = c.validKeys;
  for (const std::string& bytes : c.arrivals)
    s.waiter.Add({ScriptedWaiter::Target::Caller, bytes, 0});
  EXPECT_EQ(GetKey(s.ctx), c.expected);
  // In the case with xyn, x is read and refused and the two bytes behind it are thrown away,
  // though y and n are valid. The answer is N from the next wait.
  EXPECT_EQ(s.link->FlushedBytes(), c.flushed);
  EXPECT_TRUE(s.waiter.Done());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GetKeyTest,
    ::testing::Values(
        GetKeyCase{"UpperCaseStaysUpper", "yYnN", {"x", "Y"}, "Y", 0},
        GetKeyCase{"LowerCaseStaysLower", "YyNn", {"n"}, "n", 0},
        GetKeyCase{"RejectedKeyFlushesTheRest", "yYnN", {"xyn", "N"}, "N", 2},
        GetKeyCase{"CaseIsNotFolded", "yn", {"Y", "N", "y"}, "y", 0},
        GetKeyCase{"EnterIsCarriageReturn", "1234567890\r", {"a", "\r"}, "\r", 0},
        GetKeyCase{"QuoteAndBarAreNotDefaultKeys", DefaultValidKeys(), {"\"", "|", "q"}, "q", 0},
        GetKeyCase{"DeleteIsNoKey", DefaultValidKeys(), {"\x7f", "\x1b", "7"}, "7", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetKey, TypeAheadIsLostOnEntry) {
  Scenario s;
  s.ctx.ValidKeys = "yYnN";
  // Deliver puts the bytes in the input before GetKey starts, while CallerTypes only scripts a key
  // for a later wait. The flush on entry therefore drops three valid answers and leaves the N.
  s.link->Deliver("yyy");
  s.CallerTypes("N");
  EXPECT_EQ(GetKey(s.ctx), "N");
  EXPECT_EQ(s.link->FlushedBytes(), 3u);
}

TEST(GetKey, LocalKeysAreTakenAndFunctionKeysIgnored) {
  Scenario s;
  s.ctx.ValidKeys = "yYnN";
  s.SysopPresses(std::string{'\0', 'H'});  // cursor up: a two-character code
  s.SysopPresses(std::string{'\0', 'N'});  // its scan code byte is a valid key, the key is not
  s.SysopPresses("y");
  EXPECT_EQ(GetKey(s.ctx), "y");
}

// Delivers a local and a remote key in the same wait, then local keys only.
class TogetherWaiter final : public Waiter {
 public:
  TogetherWaiter(FakeConsole& console, FakeLink& link) : console_(console), link_(link) {}
  short Wait(const WaitSources&, int64_t, WaitKind) override {
    if (++waits_ == 1) {
      link_.Deliver("b");
      console_.Press("a");
    } else {
      console_.Press("c");
    }
    return 0;
  }
  bool HangupSignalled() const override { return false; }

 private:
  FakeConsole& console_;
  FakeLink& link_;
  int waits_ = 0;
};

TEST(GetKey, LocalKeyWinsAndTheRemoteOneIsFlushedNextTime) {
  VirtualClock clock(WallTime{2026, 3, 10, 14, 0, 0, 0});
  FakeConsole console;
  auto fake = std::make_unique<FakeLink>();
  // The reference is taken before the link moves into the context. Moving the pointer leaves the
  // object in place, so it stays valid while ctx holds the link.
  FakeLink& link = *fake;
  TogetherWaiter waiter(console, link);
  DoorContext ctx(clock, console, waiter);
  ctx.SetLink(std::move(fake));
  ctx.ComPort = 1;
  EXPECT_EQ(GetKey(ctx), "a");
  // The remote b is still unread when a is returned, so nothing has been flushed. The next GetKey
  // throws b away on entry and returns c from its wait.
  EXPECT_EQ(link.FlushedBytes(), 0u);
  EXPECT_EQ(GetKey(ctx), "c");
  EXPECT_EQ(link.FlushedBytes(), 1u);
}

TEST(GetKey, KeysKeptBetweenStepsComeBeforeTheKeyboard) {
  Scenario s;
  s.console.Press("1");
  ServiceBetweenSteps(s.ctx);  // keeps the key for the next wait
  s.console.Press("2");
  EXPECT_EQ(GetKey(s.ctx), "1");
  EXPECT_EQ(GetKey(s.ctx), "2");
  EXPECT_EQ(s.waiter.KeyWaits(), 0);
}

// --- InputLine

struct InputLineCase {
  const char* name;
  std::string validKeys;
  int maxLen;
  std::string typed;
  std::string answer;
  std::string field;  // the first four columns of the field on the screen
};

class InputLineTest : public ::testing::TestWithParam<InputLineCase> {};

// EditText carries the prompt in and the answer out, so a prompt must be set again before another
// call. The five-column prompt starts at column 1, which puts the field at column 6.
TEST_P(InputLineTest, EditsTheField) {
  const InputLineCase& c = GetParam();
  Scenario s;
  s.ctx.ValidKeys = c.validKeys;
  s.ctx.EditText = "Day? ";
  s.CallerTypes(c.typed);
  InputLine(s.ctx, 10, 1, 14, 0, 15, 1, c.maxLen);
  EXPECT_EQ(s.ctx.EditText, c.answer);
  EXPECT_EQ(s.Text(10, 1, 5), "Day? ");
  EXPECT_EQ(s.Text(10, 6, 4), c.field);
  EXPECT_TRUE(s.waiter.Done());
}

// Full field: 1, 2 and 3 fill it and 4 takes the place of 3, giving 124. Enter, backspace and
// delete work although some cases leave them out of validKeys, and a removed character is blanked
// on the screen. With length 0 the letters are dropped and Enter still ends the input.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputLineTest,
    ::testing::Values(
        InputLineCase{"FullFieldReplacesItsLastCharacter", "1234567890\r", 3, "1234\r", "124",
                      "124 "},
        InputLineCase{"RejectedKeyThenBackspace", "1234567890\r", 3, "1x\b\r", "", "    "},
        InputLineCase{"DeleteWorksAsBackspace", "1234567890", 3, "12\x7f\r", "1", "1   "},
        InputLineCase{"BackspaceOnEmptyDoesNothing", "1234567890", 3, "\b\b5\r", "5", "5   "},
        InputLineCase{"EnterWorksWithoutBeingValid", "abc", 4, "abca\r", "abca", "abca"},
        InputLineCase{"RetypingAfterBackspace", DefaultValidKeys(), 4, "ab\bc\r", "ac", "ac  "},
        InputLineCase{"ZeroLengthTakesNothing", DefaultValidKeys(), 0, "ab\r", "", "    "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputLine, FieldStartsAfterTheVisiblePrompt) {
  Scenario s;
  s.ctx.EditText = " Wager how many points? ";
  s.CallerTypes("7\r");
  // The prompt is 24 characters from column 4, so it ends at 27 and the field begins at 28. Column
  // 27 keeps the prompt's colour 15, and the typed 7 has the input colours 14 on 1.
  InputLine(s.ctx, 12, 4, 15, 0, 14, 1, 3);
  EXPECT_EQ(s.Text(12, 4, 24), " Wager how many points? ");
  EXPECT_EQ(s.CellAt(12, 28).ch, '7');
  EXPECT_EQ(s.CellAt(12, 28).fg, 14);
  EXPECT_EQ(s.CellAt(12, 28).bg, 1);
  EXPECT_EQ(s.CellAt(12, 27).fg, 15);
  // The caller sees the typed character where the sysop does, in the input colours.
  EXPECT_NE(s.link->Sent().find(AnsiCursor(12, 28) + AnsiColour(14, 1) + "7"), std::string::npos);
}

TEST(InputLine, PromptMarkersDoNotCountTowardsTheFieldColumn) {
  Scenario s;
  // The string has 13 characters, but its two four-character markers print nothing, so the visible
  // prompt takes five columns and the answer goes to column 6. Counting the raw length would put
  // it at 14.
  s.ctx.EditText = "||E0Bet||B0: ";
  s.CallerTypes("9\r");
  InputLine(s.ctx, 5, 1, 7, 0, 15, 0, 2);
  EXPECT_EQ(s.Text(5, 1, 6), "Bet: 9");
  EXPECT_EQ(s.CellAt(5, 1).fg, 12);
}

TEST(InputLine, TypeAheadIsDiscardedAndFunctionKeysIgnored) {
  Scenario s;
  s.link->Deliver("99");
  s.ctx.EditText = "> ";
  s.SysopPresses(std::string{'\0', 'K'});
  s.CallerTypes("4\r");
  InputLine(s.ctx, 3, 1, 7, 0, 7, 0, 3);
  EXPECT_EQ(s.ctx.EditText, "4");
  EXPECT_EQ(s.link->FlushedBytes(), 2u);
}

// --- Pause

struct PauseCase {
  const char* name;
  WallTime start;
  int seconds;
  int64_t expectedMs;
};

class PauseTest : public ::testing::TestWithParam<PauseCase> {};

// The second is rounded to the nearest, so it changes at .500: from .000 a 3-second pause sees
// changes at 500, 1500 and 2500 ms. Over midnight the count rises at 59.5 and falls back to 0 at
// 00:00:00, so two changes take only 1000 ms.
TEST_P(PauseTest, CountsChangesOfTheRoundedSecond) {
  const PauseCase& c = GetParam();
  Scenario s(c.start);
  const int64_t start = s.clock.MonotonicMs();
  Pause(s.ctx, c.seconds);
  EXPECT_EQ(s.clock.MonotonicMs() - start, c.expectedMs);
  EXPECT_EQ(s.waiter.KeyWaits(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, PauseTest,
    ::testing::Values(PauseCase{"OneSecondOnTheFullSecond", {2026, 3, 10, 14, 0, 0, 0}, 1, 500},
                      PauseCase{"OneSecondJustBeforeTheChange", {2026, 3, 10, 14, 0, 0, 499}, 1, 1},
                      PauseCase{"OneSecondOnTheChange", {2026, 3, 10, 14, 0, 0, 500}, 1, 1000},
                      PauseCase{"ThreeSeconds", {2026, 3, 10, 14, 0, 0, 0}, 3, 2500},
                      PauseCase{"ThroughMidnight", {2026, 3, 10, 23, 59, 59, 0}, 2, 1000},
                      PauseCase{"Zero", {2026, 3, 10, 14, 0, 0, 0}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pause, CallerKeysWaitForTheNextKeyWait) {
  Scenario s;
  s.CallerTypes("y");
  Pause(s.ctx, 2);
  // A pause leaves the scripted key where it is. Had it been delivered, GetKey would have flushed
  // it on entry and found nothing to return.
  EXPECT_EQ(s.waiter.Remaining(), 1u);
  EXPECT_EQ(GetKey(s.ctx), "y");
}

TEST(Pause, SysopKeysAreServicedAndOtherLocalKeysKept) {
  Scenario s;
  InstallEventTraps(s.ctx);
  s.ctx.TimeLeft = 10;
  s.SysopPresses(kKeyF2, 200);
  s.SysopPresses("k", 100);
  // With the traps installed, F2 is handled during the pause and raises TimeLeft from 10 to 15.
  // The k is an ordinary key, so it is kept for the next key request.
  Pause(s.ctx, 1);
  EXPECT_EQ(s.ctx.TimeLeft, 15);
  EXPECT_EQ(GetKey(s.ctx), "k");  // kept: no caller key and no wait needed
}

TEST(WaitMilliseconds, TakesItsTimeAndRunsNoTick) {
  Scenario s;
  InstallEventTraps(s.ctx);
  const int64_t start = s.clock.MonotonicMs();
  WaitMilliseconds(s.ctx, 7000);
  EXPECT_EQ(s.clock.MonotonicMs() - start, 7000);
  EXPECT_EQ(s.link->Sent().find("Time Left:"), std::string::npos);  // no tick drew the row
}

// --- Leaving once the caller is gone

TEST(LeavingKey, IsTheAnswerThatLeavesTheScreen) {
  // N is preferred to n, n to the y before it and Enter to the digits. Where none of these is
  // valid the first key is taken, and an empty set gives Enter.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"yYnN", "N"}, {"yn", "n"}, {"1234567890\r", "\r"}, {"ABC", "A"}, {"", "\r"}};
  for (const auto& [keys, leaving] : cases) {
    Scenario s;
    s.ctx.ValidKeys = keys;
    EXPECT_EQ(LeavingKey(s.ctx), leaving) << keys;
  }
}

// Records what the waits answer inside the return-to-BBS action, and how many waits
// the whole run took.
struct ActionProbe {
  int runs = 0;
  std::string key;
  std::string line = "unset";
  int waitsInside = -1;
};

// The action keeps references to s and probe, so both must outlive any run of it. It goes through
// the four waiting calls and counts how many waits reached the waiter.
void RegisterProbe(Scenario& s, ActionProbe& probe) {
  s.ctx.events.returnToBbs = [&s, &probe] {
    ++probe.runs;
    const int waitsBefore = s.waiter.KeyWaits() + s.waiter.PauseWaits();
    s.ctx.ValidKeys = "yYnN";
    probe.key = GetKey(s.ctx);
    s.ctx.EditText = "Again? ";
    InputLine(s.ctx, 20, 1, 7, 0, 7, 0, 5);
    probe.line = s.ctx.EditText;
    Pause(s.ctx, 5);
    WaitMilliseconds(s.ctx, 5000);
    s.console.Press(kKeyF1);  // F1 during its own action does nothing
    PrintAt(s.ctx, "bye", 7, 0, 1, 1);
    probe.waitsInside = s.waiter.KeyWaits() + s.waiter.PauseWaits() - waitsBefore;
  };
}

struct GoneCase {
  const char* name;
  void (*run)(DoorContext&);
  bool bySignal;
};

class CallerGoneTest : public ::testing::TestWithParam<GoneCase> {};

// The loss comes in the first wait of run. That starts the action, whose own calls return at once
// with the leaving key or an empty line, and the program then ends with status 0 without going
// back to run.
TEST_P(CallerGoneTest, TheNextWaitRunsTheActionAndNothingWaitsAgain) {
  const GoneCase& c = GetParam();
  Scenario s;
  InstallEventTraps(s.ctx);
  ActionProbe probe;
  RegisterProbe(s, probe);
  if (c.bySignal) {
    s.HangupSignalArrives();
  } else {
    s.CallerHangsUp();
  }
  s.CallerTypes("y");  // never delivered: the caller is gone
  EXPECT_EQ(RunUntilEnd([&] { c.run(s.ctx); }), 0);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.key, "N");
  EXPECT_EQ(probe.line, "");
  EXPECT_EQ(probe.waitsInside, 0);
  EXPECT_EQ(s.waiter.KeyWaits() + s.waiter.PauseWaits(), 1);  // the wait the loss came in
  EXPECT_FALSE(s.ctx.Link().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CallerGoneTest,
    ::testing::Values(
        GoneCase{"GetKey", [](DoorContext& ctx) { GetKey(ctx); }, false},
        GoneCase{"InputLine", [](DoorContext& ctx) { InputLine(ctx, 5, 1, 7, 0, 7, 0, 3); }, false},
        GoneCase{"Pause", [](DoorContext& ctx) { Pause(ctx, 10); }, false},
        GoneCase{"WaitMilliseconds", [](DoorContext& ctx) { WaitMilliseconds(ctx, 10000); }, false},
        GoneCase{"GetKeyOnSignal", [](DoorContext& ctx) { GetKey(ctx); }, true},
        GoneCase{"InputLineOnSignal", [](DoorContext& ctx) { InputLine(ctx, 5, 1, 7, 0, 7, 0, 3); },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsCallerGone, ALossNoticedWhilePrintingEndsTheNextWaitAtOnce) {
  Scenario s;
  ActionProbe probe;
  RegisterProbe(s, probe);
  s.link->DropCarrier();
  // Printing notices the loss but does not start the action, since runs is still 0. The next
  // GetKey starts it before waiting, so the waiter counts no key wait.
  PrintAt(s.ctx, "still drawn", 7, 0, 2, 1);  // closes the line, goes on locally
  EXPECT_EQ(s.Text(2, 1, 11), "still drawn");
  EXPECT_EQ(probe.runs, 0);
  EXPECT_EQ(RunUntilEnd([&] { GetKey(s.ctx); }), 0);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(s.waiter.KeyWaits(), 0);
}

// F1 while the caller is on the line: the action's waits wait as any other (the caller's
// key, the caller's line, a pause that runs its time), and a hang-up in the middle of them
// makes every wait after it return at once.
TEST(ReturnToBbs, WaitsForACallerOnTheLineUntilTheCallerIsGone) {
  Scenario s;
  InstallEventTraps(s.ctx);
  std::string key;
  std::string line;
  std::string keyWhenGone;
  int64_t pauseMs = -1;
  int waitsWhenGone = -1;
  // Runs inside the outer GetKey that F1 interrupts. The first half takes its answers from the
  // script; after the hang-up the same calls must return without a wait.
  s.ctx.events.returnToBbs = [&] {
    s.ctx.ValidKeys = "yYnN";
    key = GetKey(s.ctx);
    s.ctx.ValidKeys = DefaultValidKeys();
    s.ctx.EditText = "Day? ";
    InputLine(s.ctx, 20, 1, 7, 0, 7, 0, 5);
    line = s.ctx.EditText;
    const int64_t before = s.clock.MonotonicMs();
    Pause(s.ctx, 3);
    pauseMs = s.clock.MonotonicMs() - before;
    keyWhenGone = GetKey(s.ctx);  // the hang-up comes in this wait
    const int waits = s.waiter.KeyWaits() + s.waiter.PauseWaits();
    Pause(s.ctx, 5);
    WaitMilliseconds(s.ctx, 5000);
    GetKey(s.ctx);
    InputLine(s.ctx, 20, 1, 7, 0, 7, 0, 5);
    waitsWhenGone = s.waiter.KeyWaits() + s.waiter.PauseWaits() - waits;
  };
  s.SysopPresses(kKeyF1);
  // A refused x flushes what is already there, so y counts only because it arrives in a later
  // wait.
  s.CallerTypes("xy");  // "x" is no answer to a yes/no question
  s.CallerTypes("12\r");
  // The 10 seconds outlast the 3-second pause, so the pause ends normally and the loss falls into
  // the GetKey after it.
  s.CallerHangsUp(10'000);  // from the first wait of the pause
  EXPECT_EQ(RunUntilEnd([&] { GetKey(s.ctx); }), 0);
  EXPECT_TRUE(s.waiter.Done());
  EXPECT_EQ(key, "y");
  EXPECT_EQ(line, "12");
  EXPECT_GE(pauseMs, 2000);  // a 3-second pause lasts 2 to 3 s
  EXPECT_EQ(keyWhenGone, "N");
  EXPECT_EQ(waitsWhenGone, 0);
  EXPECT_FALSE(s.ctx.Link().IsOpen());
}

TEST(IsCallerGone, LocalModeSignalCountsAsCarrierLoss) {
  Scenario s(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  ActionProbe probe;
  RegisterProbe(s, probe);
  // This Scenario has no caller link whose carrier could drop, so the signal alone has to end the
  // key wait and start the action.
  s.HangupSignalArrives(500);
  EXPECT_EQ(RunUntilEnd([&] { GetKey(s.ctx); }), 0);
  EXPECT_EQ(probe.runs, 1);
}

}  // namespace
}  // namespace door

// The test doubles themselves: other scenario tests trust their clock and script.
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/runtime/errors.h"

namespace door::testing {
namespace {

struct ClockCase {
  const char* name;
  WallTime start;
  int64_t advanceMs;
  WallTime expected;
};

class VirtualClockTest : public ::testing::TestWithParam<ClockCase> {};

// Both readings must agree on one advance: the wall time carries over into days, months and years,
// while the monotonic clock moves by exactly advanceMs. Only its difference is tested, so its
// start value does not matter.
TEST_P(VirtualClockTest, WallTimeFollowsTheCalendar) {
  const ClockCase& c = GetParam();
  VirtualClock clock(c.start);
  const int64_t monotonicBefore = clock.MonotonicMs();
  clock.AdvanceMs(c.advanceMs);
  const WallTime t = clock.Now();
  EXPECT_EQ(t.year, c.expected.year);
  EXPECT_EQ(t.month, c.expected.month);
  EXPECT_EQ(t.day, c.expected.day);
  EXPECT_EQ(t.hour, c.expected.hour);
  EXPECT_EQ(t.minute, c.expected.minute);
  EXPECT_EQ(t.second, c.expected.second);
  EXPECT_EQ(t.millisecond, c.expected.millisecond);
  EXPECT_EQ(clock.MonotonicMs() - monotonicBefore, c.advanceMs);
}

// 86,400,000 ms is one day. 2000 is divisible by 400 and has a 29 February; 2100 is divisible by
// 100 but not by 400, so the day after 28 February is 1 March.
INSTANTIATE_TEST_SUITE_P(
    Dates, VirtualClockTest,
    ::testing::Values(
        ClockCase{"NoTimePasses", {2026, 3, 10, 14, 0, 0, 0}, 0, {2026, 3, 10, 14, 0, 0, 0}},
        ClockCase{"SecondsAndMilliseconds",
                  {2026, 3, 10, 14, 0, 0, 0},
                  1'234,
                  {2026, 3, 10, 14, 0, 1, 234}},
        ClockCase{
            "ThroughMidnight", {2026, 3, 10, 23, 59, 59, 500}, 500, {2026, 3, 11, 0, 0, 0, 0}},
        ClockCase{
            "LeapDay2024", {2024, 2, 28, 12, 0, 0, 0}, 86'400'000, {2024, 2, 29, 12, 0, 0, 0}},
        ClockCase{
            "NoLeapDayIn2100", {2100, 2, 28, 12, 0, 0, 0}, 86'400'000, {2100, 3, 1, 12, 0, 0, 0}},
        ClockCase{
            "LeapDay2000", {2000, 2, 28, 12, 0, 0, 0}, 86'400'000, {2000, 2, 29, 12, 0, 0, 0}},
        ClockCase{
            "ThroughNewYear", {2026, 12, 31, 23, 0, 0, 0}, 3'600'000, {2027, 1, 1, 0, 0, 0, 0}},
        ClockCase{"IntoTheYear2000", {1999, 12, 31, 23, 59, 59, 999}, 1, {2000, 1, 1, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The wall clock jumps back over a month here. The waits below take their deadlines from
// MonotonicMs, so a changed date must not lengthen or shorten them.
TEST(VirtualClock, SetWallMovesOnlyTheWallClock) {
  VirtualClock clock({2026, 3, 10, 14, 0, 0, 0});
  const int64_t monotonic = clock.MonotonicMs();
  clock.SetWall({2026, 2, 1, 9, 30, 15, 0});
  EXPECT_EQ(clock.MonotonicMs(), monotonic);
  EXPECT_EQ(DateText(clock.Now()), "02-01-2026");
  EXPECT_EQ(TimeText(clock.Now()), "09:30:15");
}

// Local time is UTC plus the offset; the UTC reading moves with the wall clock.
TEST(VirtualClock, UtcSecondsAreTheWallTimeLessTheOffset) {
  VirtualClock clock({2026, 8, 29, 22, 0, 0, 0});
  EXPECT_EQ(clock.UtcSeconds(), 1'788'040'800);  // 22:00 read as UTC
  clock.SetUtcOffsetMinutes(120);
  EXPECT_EQ(clock.UtcSeconds(), 1'788'033'600);  // 20:00 UTC
  clock.SetUtcOffsetMinutes(-300);
  EXPECT_EQ(clock.UtcSeconds(), 1'788'058'800);  // 03:00 UTC the next day
  clock.AdvanceMs(59'999);
  EXPECT_EQ(clock.UtcSeconds(), 1'788'058'859);  // whole seconds, rounded down
  // Half a second before the epoch is -0.5 s. Rounding down gives -1, where cutting towards zero
  // would give 0.
  clock.SetWall({1969, 12, 31, 23, 59, 59, 500});
  clock.SetUtcOffsetMinutes(0);
  EXPECT_EQ(clock.UtcSeconds(), -1);  // down, before 1970 too
}

class ScriptedWaiterTest : public ::testing::Test {
 protected:
  VirtualClock clock{WallTime{2026, 3, 10, 14, 0, 0, 0}};
  FakeConsole console;
  FakeLink link;
  ScriptedWaiter waiter{clock, console};
  void SetUp() override { waiter.SetLink(&link); }
};

TEST_F(ScriptedWaiterTest, CallerKeysComeOnlyAtKeyWaits) {
  waiter.Add({ScriptedWaiter::Target::Caller, "a", 0});
  const int64_t start = clock.MonotonicMs();
  // The step is due at once, but a Pause wait leaves caller keys in the script and runs to its
  // deadline. The Key wait with deadline -1, meaning none, then delivers it.
  waiter.Wait({}, start + 1000, WaitKind::Pause);
  EXPECT_FALSE(link.ComCharsWaiting());
  EXPECT_EQ(clock.MonotonicMs(), start + 1000);
  waiter.Wait({}, -1, WaitKind::Key);
  ASSERT_TRUE(link.ComCharsWaiting());
  EXPECT_EQ(link.ComReadChar(), 'a');
  EXPECT_EQ(waiter.PauseWaits(), 1);
  EXPECT_EQ(waiter.KeyWaits(), 1);
}

TEST_F(ScriptedWaiterTest, AnEarlierDeadlineEndsTheWaitBeforeTheStep) {
  waiter.Add({ScriptedWaiter::Target::Caller, "a", 5000});
  const int64_t start = clock.MonotonicMs();
  // Due 5000 ms after start, the key outlasts this deadline of 3000. The next wait ends at start +
  // 5000; a delay counted afresh would have made it 8000, past the deadline of 6000.
  waiter.Wait({}, start + 3000, WaitKind::Key);
  EXPECT_EQ(clock.MonotonicMs(), start + 3000);
  EXPECT_FALSE(link.ComCharsWaiting());
  // The step's due time was fixed when it was first seen, not restarted.
  waiter.Wait({}, start + 6000, WaitKind::Key);
  EXPECT_EQ(clock.MonotonicMs(), start + 5000);
  EXPECT_TRUE(link.ComCharsWaiting());
  EXPECT_TRUE(waiter.Done());
}

// Each of the three waits plays one step and ends there, so the first stops at 100 ms instead of
// 1000. Carrier loss and the signal are separate states: the hang-up alone leaves HangupSignalled
// false.
TEST_F(ScriptedWaiterTest, SysopKeysHangUpsAndSignalsComeAtAnyWait) {
  waiter.Add({ScriptedWaiter::Target::Sysop, kKeyF2, 100});
  waiter.Add({ScriptedWaiter::Target::Hangup, {}, 0});
  waiter.Add({ScriptedWaiter::Target::Signal, {}, 0});
  const int64_t start = clock.MonotonicMs();
  waiter.Wait({}, start + 1000, WaitKind::Pause);
  EXPECT_EQ(clock.MonotonicMs(), start + 100);
  EXPECT_EQ(console.ReadKey(), kKeyF2);
  waiter.Wait({}, start + 1000, WaitKind::Pause);
  EXPECT_TRUE(link.ComCarrierLost());
  EXPECT_FALSE(waiter.HangupSignalled());
  waiter.Wait({}, start + 1000, WaitKind::Pause);
  EXPECT_TRUE(waiter.HangupSignalled());
}

TEST_F(ScriptedWaiterTest, AKeyWaitWithNothingScriptedIsAHang) {
  EXPECT_THROW(waiter.Wait({}, -1, WaitKind::Key), DoorHung);
  waiter.Add({ScriptedWaiter::Target::Caller, "a", 0});
  // A key is scripted, but a Pause wait does not deliver it, so without a deadline nothing could
  // end the wait.
  EXPECT_THROW(waiter.Wait({}, -1, WaitKind::Pause), DoorHung);
}

TEST(FakeLink, RecordsOnlyWhatAnOpenLineCarries) {
  FakeLink link;
  link.ComSendText("one");
  link.Deliver("xyz");
  link.ComFlushInput();
  EXPECT_EQ(link.FlushedBytes(), 3u);
  EXPECT_FALSE(link.ComCharsWaiting());
  link.DropCarrier();
  // Text sent after the carrier is gone or the link is closed is dropped without an error.
  // Repeated closes are counted, which lets other tests check for exactly one.
  link.ComSendText("lost");
  link.ComClose();
  link.ComClose();
  link.ComSendText("closed");
  EXPECT_EQ(link.Sent(), "one");
  EXPECT_TRUE(link.ComCarrierLost());
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.CloseCount(), 2);
}

TEST(TempWorkDir, IsTheWorkingDirectoryForItsLifetime) {
  const auto before = std::filesystem::current_path();
  std::filesystem::path inside;
  {
    TempWorkDir dir;
    inside = dir.Path();
    EXPECT_EQ(std::filesystem::current_path(), inside);
    // The length keeps the NUL and the c after it; without it the string would end at four
    // characters. The round trip shows that no byte or line end is converted.
    dir.Write("A.TXT", std::string("a\r\nb\0c", 6));
    EXPECT_TRUE(dir.Exists("A.TXT"));
    EXPECT_EQ(dir.Read("A.TXT"), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(dir.Read("MISSING"), "");
  }
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_FALSE(std::filesystem::exists(inside));
}

TEST(Scenario, WiresARemoteCallerOrLocalMode) {
  Scenario remote;
  ASSERT_NE(remote.link, nullptr);
  EXPECT_EQ(&remote.ctx.Link(), remote.link);
  EXPECT_EQ(remote.ctx.ComPort, 1);
  Scenario local(WallTime{2026, 3, 10, 14, 0, 0, 0}, false);
  // There is no FakeLink in local mode, yet ctx.Link() still gives an object that reports itself
  // closed, so this call needs no test for null.
  EXPECT_EQ(local.link, nullptr);
  EXPECT_EQ(local.ctx.ComPort, 0);
  EXPECT_FALSE(local.ctx.Link().IsOpen());
}

TEST(RunUntilEnd, GivesTheProgramEndStatus) {
  EXPECT_EQ(RunUntilEnd([] { throw ProgramEnd{3}; }), 3);
  EXPECT_EQ(RunUntilEnd([] { throw ProgramEnd{0}; }), 0);
  // -1 marks a function that returned by itself, apart from an end with status 0. A DoorError is
  // not turned into a status but passes through.
  EXPECT_EQ(RunUntilEnd([] {}), -1);
  EXPECT_THROW(RunUntilEnd([] { RaiseError(53); }), DoorError);
}

}  // namespace
}  // namespace door::testing

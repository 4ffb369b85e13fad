// One stand-in node for the multi-process tests: a process linked with the real standings
// code that finds its caller in the player file of a directory and records hands.
//
//   standings_writer DIR NAME hands DAYS HANDS   records HANDS one-point hands on each of
//                                                 days 1..DAYS, then exits 0
//   standings_writer DIR NAME churn              records one-point hands for ever (the
//                                                 kill test ends it with SIGKILL)
//
// Before its first step it waits until DIR/GO exists, so that all nodes start together.
// The date is fixed (03-10-2026) so the month never turns during a test. Once the node
// has met a lock error and is retrying, it creates DIR/NAME.retried, so a test holding
// the lock knows when it may let go.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "door/core/util.h"
#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/null_backends.h"
#include "door/runtime/program.h"
#include "standings/player_file.h"
#include "standings/standings.h"

namespace {

// The date stays 03-10-2026 but the time of day runs: a lock retry's one-second Pause
// counts changes of the wall clock's seconds, and a frozen clock would never end it.
class FixedDateClock final : public door::Clock {
 public:
  // The retry's Pause reads the clock: that is where the first retry is noticed.
  void NoteRetriesOf(const door::DoorContext& ctx, std::string markerPath) {
    ctx_ = &ctx;
    markerPath_ = std::move(markerPath);
  }
  door::WallTime Now() const override {
    if (ctx_ != nullptr && !noted_ && ctx_->lockRetries > 0) {
      noted_ = true;
      std::FILE* marker = std::fopen(markerPath_.c_str(), "w");
      if (marker != nullptr) std::fclose(marker);
    }
    door::WallTime now = system_.Now();
    now.year = 2026;
    now.month = 3;
    now.day = 10;
    return now;
  }
  int64_t UtcSeconds() const override { return system_.UtcSeconds(); }
  int64_t MonotonicMs() const override { return system_.MonotonicMs(); }

 private:
  door::SystemClock system_;
  const door::DoorContext* ctx_ = nullptr;
  std::string markerPath_;
  mutable bool noted_ = false;
};

constexpr int kTurnsPerDay = 9;

struct Hands {
  explicit Hands(door::DoorContext& context) : ctx(context) {}
  door::DoorContext& ctx;
  std::string StatusFlags = "0000N001NN";
  std::string TurnsPerDay = std::to_string(kTurnsPerDay);
  std::string PlayerLine, MonthTop, DayTotal, HandScore;

  // A full month's list ends the node with status 3.
  void Begin() {
    standings::FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop,
                          [] { throw door::ProgramEnd{3}; });
  }
  void StartDay(int day) {
    StatusFlags.replace(6, 2, (day < 10 ? "0" : "") + std::to_string(day));
    standings::ComputeTurnsLeft(TurnsPerDay, StatusFlags, PlayerLine);
    DayTotal = standings::DayTotalText(PlayerLine, day);
  }
  void Hand() {
    HandScore = "1";
    standings::RecordHand(ctx, StatusFlags, TurnsPerDay, DayTotal, HandScore, PlayerLine);
  }
};

int Usage() {
  std::fprintf(stderr, "usage: standings_writer DIR NAME hands DAYS HANDS | DIR NAME churn\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string mode = argv[3];
  if (mode != "churn" && !(mode == "hands" && argc == 6)) return Usage();
  if (chdir(argv[1]) != 0) {
    std::perror("chdir");
    return 2;
  }
  while (access("GO", F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  FixedDateClock clock;
  std::unique_ptr<door::LocalConsole> console = door::MakeHeadlessConsole();
  door::PollWaiter waiter(clock);
  door::DoorContext ctx(clock, *console, waiter);
  ctx.UserName = door::LeftJustify(argv[2], 20);
  clock.NoteRetriesOf(ctx, std::string(argv[2]) + ".retried");

  return door::RunDoorProgram(ctx, [&] {
    Hands hands(ctx);
    hands.Begin();
    if (mode == "hands") {
      const int days = std::atoi(argv[4]);
      const int perDay = std::atoi(argv[5]);
      for (int day = 1; day <= days; ++day) {
        hands.StartDay(day);
        for (int hand = 0; hand < perDay; ++hand) hands.Hand();
      }
      return;
    }
    for (int day = 1;; day = day % standings::kDaySlots + 1) {
      // Every day of the month is played to its last turn, then the month again (the
      // file's slots go on adding up): the file is rewritten without pause.
      hands.PlayerLine = standings::ReplaceDaySlot(hands.PlayerLine, day, "0", "   0");
      hands.StartDay(day);
      for (int hand = 0; hand < kTurnsPerDay; ++hand) hands.Hand();
    }
  });
}

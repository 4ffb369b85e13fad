// How the standings' costs grow with the player file: each player-file operation of a
// call from 1 to 50 records, and the scoreboard, the month reset and the bulletin with
// 50 players who played all 31 days.
//
// The door runs against the test harness's fakes (virtual clock, in-memory caller link,
// scripted keys), so Pause and key waits take no real time and the figures are the
// door's own work: the "CPU" column is this thread's CPU time. The file operations use
// the real files of a temporary directory (locks, fsync and rename included); their
// "Time" column is wall time, the disk's flushes included.
//
// Usage: standings_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bench/bench_floor.h"
#include "bench/bench_player_files.h"
#include "door/core/error_numbers.h"
#include "door/core/util.h"
#include "door/runtime/errors.h"
#include "standings/bulletin.h"
#include "standings/monthly_reset.h"
#include "standings/player_file.h"
#include "standings/score_pages.h"
#include "standings/scoreboard.h"
#include "standings/standings.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;

// The last day of a 31-day month: every day slot is a day of the month so far.
const door::WallTime kLastDayOfMarch{2026, 3, 31, 12, 0, 0, 0};
const door::WallTime kFirstDayOfApril{2026, 4, 1, 12, 0, 0, 0};
const std::string kMarch = "0326";
// Positions 7-8 name the day being played (the 31st); the flag letter is "N".
const std::string kFlagsOnThe31st = "0000N031NN";

// A scenario on the 31st of March whose directory holds `records` full records and
// whose caller is the last of them (the longest lookup).
struct Standings {
  explicit Standings(int records, door::WallTime date = kLastDayOfMarch) : scenario(date) {
    file = bench::FullPlayerFile(kMarch, records);
    WriteFile();
    scenario.ctx.UserName = bench::PlayerName(records);
    PlayerLine = file.records.back();
  }
  // Writes the file and flushes it to disk, so that its writing is not paid for by the
  // next fsync inside a measurement.
  void WriteFile() const {
    scenario.dir.Write(standings::kPlayerFileName, standings::FormatPlayerFile(file));
    const int fd = open(standings::kPlayerFileName, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }

  Scenario scenario;
  standings::PlayerFile file;
  std::string PlayerLine;
  std::string StatusFlags = kFlagsOnThe31st;
  std::string MonthTop;
};

// The thread's user and system CPU time spent inside Begin/End pairs, reported per
// iteration as the counters user_us and system_us (the kernel's work for locks, reads and
// fsync is system time; the door's own computing is user time).
class CpuSplit {
 public:
  void Begin() { Read(userAtBegin_, systemAtBegin_); }
  void End() {
    double user = 0;
    double system = 0;
    Read(user, system);
    user_ += user - userAtBegin_;
    system_ += system - systemAtBegin_;
  }
  void Report(benchmark::State& state) const {
    state.counters["user_us"] = benchmark::Counter(user_ * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["system_us"] =
        benchmark::Counter(system_ * 1e6, benchmark::Counter::kAvgIterations);
  }

 private:
  static void Read(double& user, double& system) {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
    system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
  }
  double userAtBegin_ = 0;
  double systemAtBegin_ = 0;
  double user_ = 0;
  double system_ = 0;
};

// Keeps the caller's bytes of one iteration from piling up over the run.
void ForgetSent(Scenario& scenario) {
  scenario.link->ClearSent();
}

const standings::Farewell kNoFarewell = [] { throw door::ProgramEnd{0}; };

void RecordCounts(benchmark::internal::Benchmark* b) {
  for (int records : {1, 2, 5, 10, 25, 50}) b->Arg(records);
}

// --- The player file from 1 to 50 records.

void BM_ParsePlayerFile(benchmark::State& state) {
  const std::string bytes =
      standings::FormatPlayerFile(bench::FullPlayerFile(kMarch, static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(standings::ParsePlayerFile(bytes));
  }
}
BENCHMARK(BM_ParsePlayerFile)->Apply(RecordCounts);

// The shared-lock read of every reader (scoreboard, today's high).
void BM_ReadPlayerFile(benchmark::State& state) {
  Standings standings(static_cast<int>(state.range(0)));
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    benchmark::DoNotOptimize(standings::ReadPlayerFile(standings.scenario.ctx));
  }
  cpu.End();
  cpu.Report(state);
}
BENCHMARK(BM_ReadPlayerFile)->Apply(RecordCounts);

// The start of a call: the month check and the lookup of the caller (the last record).
void BM_FindPlayer(benchmark::State& state) {
  Standings standings(static_cast<int>(state.range(0)));
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    standings::FindPlayer(standings.scenario.ctx, standings.StatusFlags, standings.PlayerLine,
                          standings.MonthTop, kNoFarewell);
  }
  cpu.End();
  cpu.Report(state);

  if (standings.StatusFlags.substr(2, 2) != standings::TwoDigits(1 + state.range(0))) {
    state.SkipWithError("the caller was not found as the last record");
  }
}
BENCHMARK(BM_FindPlayer)->Apply(RecordCounts);

void BM_FindTodaysHigh(benchmark::State& state) {
  Standings standings(static_cast<int>(state.range(0)));
  std::string TodaysHigh;
  std::string TodaysHighName;
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    standings::FindTodaysHigh(standings.scenario.ctx, TodaysHigh, TodaysHighName,
                              standings.StatusFlags);
  }
  cpu.End();
  cpu.Report(state);

  if (TodaysHighName == "NONE YET") state.SkipWithError("no high found in full records");
}
BENCHMARK(BM_FindTodaysHigh)->Apply(RecordCounts);

// A file far larger than the door makes (more than 50 records: another program wrote it)
// is refused once its read passes the door's bound, as damaged (error 9). Runs `operation`
// once per iteration expecting that refusal, and reports the CPU split.
void Refusals(benchmark::State& state, Standings& standings,
              const std::function<void()>& operation) {
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    try {
      operation();
      state.SkipWithError("a file past the door's bound was taken");
      break;
    } catch (const door::DoorError& error) {
      if (error.Number() != door::kSubscriptOutOfRange) {
        state.SkipWithError("refused, but not as damaged");
        break;
      }
    }
    ForgetSent(standings.scenario);
  }
  cpu.End();
  cpu.Report(state);
}

// Records a hand on day 31 once per iteration and reports the CPU split. Each hand is
// added to the record as the file holds it, so the scores alternate +10 and -10 to keep
// the day's total in its four columns however many iterations run.
void RecordHands(benchmark::State& state, Standings& standings) {
  const std::string TurnsPerDay = "9";
  const std::string before = standings::DayTotalText(standings.PlayerLine, 31);
  std::string DayTotal;
  std::string HandScore;
  int64_t recorded = 0;
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    standings.StatusFlags[5] = '5';
    DayTotal = before;
    HandScore = recorded % 2 == 0 ? "10" : "-10";
    standings::RecordHand(standings.scenario.ctx, standings.StatusFlags, TurnsPerDay, DayTotal,
                          HandScore, standings.PlayerLine);
    ForgetSent(standings.scenario);
    ++recorded;
  }
  cpu.End();
  cpu.Report(state);
  const int expected = door::TextNumber(before) + (recorded % 2 == 0 ? 0 : 10);
  if (door::TextNumber(standings::DayTotalText(standings.PlayerLine, 31)) != expected) {
    state.SkipWithError("the hands were not recorded");
  }
}

// The end of a hand: the locked read-modify-write with its fsync'd replace.
void BM_RecordHand(benchmark::State& state) {
  Standings standings(static_cast<int>(state.range(0)));
  RecordHands(state, standings);
}
BENCHMARK(BM_RecordHand)->Apply(RecordCounts)->UseRealTime();
// The same in files far larger than the door makes: refused, after a read that stops at
// the bound whatever the file's size.
void BM_RecordHandLarge(benchmark::State& state) {
  Standings standings(static_cast<int>(state.range(0)));
  std::string DayTotal = standings::DayTotalText(standings.PlayerLine, 31);
  std::string HandScore = "10";
  Refusals(state, standings, [&] {
    standings.StatusFlags[5] = '5';
    standings::RecordHand(standings.scenario.ctx, standings.StatusFlags, "9", DayTotal, HandScore,
                          standings.PlayerLine);
  });
}
BENCHMARK(BM_RecordHandLarge)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// RecordHand of the 50-record file with 0 or 20,000 unrelated files beside it: a
// rewrite never reads the directory, so its cost (all of it under the exclusive lock)
// must not grow with the directory.
void BM_RecordHandBesideFiles(benchmark::State& state) {
  Standings standings(50);
  for (int64_t i = 0; i < state.range(0); ++i) {
    const std::string name = "UNRELATED." + std::to_string(i);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      state.SkipWithError("cannot create the unrelated files");
      return;
    }
    close(fd);
  }
  RecordHands(state, standings);
}
BENCHMARK(BM_RecordHandBesideFiles)->Arg(0)->Arg(20000)->UseRealTime();

// The floor of every fsync'd operation below: one durable write-and-rename of the
// 50-record file, and nothing else.
void BM_DurableReplaceFloor(benchmark::State& state) {
  Standings standings(50);
  const std::string bytes = standings::FormatPlayerFile(standings.file);
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    if (!bench::DurableReplace("FLOOR.tmp", "FLOOR.DAT", bytes)) {
      state.SkipWithError("the replace failed");
      break;
    }
  }
  cpu.End();
  cpu.Report(state);
}
BENCHMARK(BM_DurableReplaceFloor)->UseRealTime();

// --- 50 players, 31 full days.

void BM_ComputeStandings(benchmark::State& state) {
  const standings::PlayerFile file = bench::FullPlayerFile(kMarch, 50);
  for (auto _ : state) {
    const auto rows = standings::ComputeStandings(file.records, 31, 31);
    benchmark::DoNotOptimize(standings::RankingOrder(rows));
  }
}
BENCHMARK(BM_ComputeStandings);

// The whole scoreboard: the read, the headings and all five pages of 50 records, the
// caller pressing a key at each page.
void BM_ShowScoreboard(benchmark::State& state) {
  Standings standings(50);
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    standings.scenario.CallerTypes("\r\r\r\r\r");
    standings::ShowScoreboard(standings.scenario.ctx, standings.StatusFlags, standings.MonthTop);
    ForgetSent(standings.scenario);
  }
  cpu.End();
  cpu.Report(state);

  if (standings.MonthTop == standings::kNobodyMonthTop) state.SkipWithError("nobody ranked");
}
BENCHMARK(BM_ShowScoreboard);

// The scoreboard up to its first page, of files far larger than the door makes (another
// program may have grown one): the headings, the locked read, the standings, the ranking
// and the first page's rows, to the pause before its prompt.
struct FirstPageShown {};
void BM_ScoreboardFirstPage(benchmark::State& state) {
  Standings standings(static_cast<int>(state.range(0)));
  standings.scenario.waiter.OnPause([] { throw FirstPageShown{}; });
  if (state.range(0) > 50) {  // past the door's bound: refused
    Refusals(state, standings, [&] {
      standings::ShowScoreboard(standings.scenario.ctx, standings.StatusFlags, standings.MonthTop);
    });
    return;
  }
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    try {
      standings::ShowScoreboard(standings.scenario.ctx, standings.StatusFlags, standings.MonthTop);
      state.SkipWithError("the scoreboard never paused");
      break;
    } catch (const FirstPageShown&) {
    }
    ForgetSent(standings.scenario);
  }
  cpu.End();
  cpu.Report(state);
}
BENCHMARK(BM_ScoreboardFirstPage)
    ->Arg(50)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same at the end of a game (flag "F"): the first page also rewrites the bulletin.
void BM_ShowScoreboardWithBulletin(benchmark::State& state) {
  Standings standings(50);
  standings.StatusFlags[9] = 'F';
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    standings.scenario.CallerTypes("\r\r\r\r\r");
    standings::ShowScoreboard(standings.scenario.ctx, standings.StatusFlags, standings.MonthTop);
    ForgetSent(standings.scenario);
  }
  cpu.End();
  cpu.Report(state);

  if (!standings.scenario.dir.Exists(standings::kBulletinFileName)) {
    state.SkipWithError("no bulletin written");
  }
}
BENCHMARK(BM_ShowScoreboardWithBulletin)->UseRealTime();

// What the end of a game writes, alone: the bulletin's bytes from the top ten and the web
// pages' of every rank, and the three locked, fsync'd replaces.
void BM_Bulletin(benchmark::State& state) {
  Standings standings(50);
  const auto rows = standings::ComputeStandings(standings.file.records, 31, 31);
  const auto order = standings::RankingOrder(rows);
  std::vector<std::string> top;
  for (size_t rank = 1; rank <= order.size() && rank <= 10; ++rank) {
    top.push_back(standings::ScoreRow(static_cast<int>(rank), rows[order[rank - 1]], true));
  }
  CpuSplit cpu;
  cpu.Begin();
  for (auto _ : state) {
    const standings::RankedStandings ranked{standings.file.header, rows, order,
                                            standings.scenario.clock.UtcSeconds()};
    standings::WriteBulletin(standings.scenario.ctx,
                             {standings::BulletinText(standings.file.header, top),
                              standings::ScorePage(ranked), standings::ScoreJson(ranked)});
  }
  cpu.End();
  cpu.Report(state);

  if (top.size() != 10) state.SkipWithError("fewer than ten ranked players");
  if (!standings.scenario.dir.Exists(standings::kScoreJsonName)) {
    state.SkipWithError("no TAVI-ON.JSON written");
  }
}
BENCHMARK(BM_Bulletin)->UseRealTime();

// The bulletin's bytes alone (no file).
void BM_BulletinText(benchmark::State& state) {
  const standings::PlayerFile file = bench::FullPlayerFile(kMarch, 50);
  const auto rows = standings::ComputeStandings(file.records, 31, 31);
  const auto order = standings::RankingOrder(rows);
  std::vector<std::string> top;
  for (size_t rank = 1; rank <= order.size() && rank <= 10; ++rank) {
    top.push_back(standings::ScoreRow(static_cast<int>(rank), rows[order[rank - 1]], true));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(standings::BulletinText(file.header, top));
  }
}
BENCHMARK(BM_BulletinText);

// The web pages' bytes alone, all 50 ranks (no file): the page and the JSON.
void BM_ScorePagesText(benchmark::State& state) {
  const standings::PlayerFile file = bench::FullPlayerFile(kMarch, 50);
  const auto rows = standings::ComputeStandings(file.records, 31, 31);
  const auto order = standings::RankingOrder(rows);
  const standings::RankedStandings ranked{file.header, rows, order, 1'774'000'000};
  for (auto _ : state) {
    benchmark::DoNotOptimize(standings::ScorePage(ranked));
    benchmark::DoNotOptimize(standings::ScoreJson(ranked));
  }
}
BENCHMARK(BM_ScorePagesText);

// The new month's header alone: last month's winner and the all-time high (no file).
void BM_NewMonthHeader(benchmark::State& state) {
  const standings::PlayerFile file = bench::FullPlayerFile(kMarch, 50);
  for (auto _ : state) {
    benchmark::DoNotOptimize(standings::NewMonthHeader(file, "0426"));
  }
}
BENCHMARK(BM_NewMonthHeader);

// The reset's own step: under the exclusive lock, last month's winner into a new header
// and the file cut back to it (fsync'd replace).
void BM_MonthResetStep(benchmark::State& state) {
  Standings standings(50, kFirstDayOfApril);
  CpuSplit cpu;
  for (auto _ : state) {
    state.PauseTiming();
    standings.WriteFile();
    state.ResumeTiming();
    cpu.Begin();
    const bool reset = standings::ResetPlayerFileForMonth(standings.scenario.ctx, "0426");
    cpu.End();
    if (!reset) {
      state.SkipWithError("the file was not reset");
      break;
    }
  }
  cpu.Report(state);
}
BENCHMARK(BM_MonthResetStep)->UseRealTime();

// The whole first call of a new month: the maintenance screen, last month's scoreboard
// (five pages), the reset, and the new month's empty scoreboard.
void BM_MonthlyReset(benchmark::State& state) {
  Standings standings(50, kFirstDayOfApril);
  standings.StatusFlags = "0000N001NN";
  CpuSplit cpu;
  for (auto _ : state) {
    state.PauseTiming();
    standings.WriteFile();
    standings.scenario.CallerTypes("\r\r\r\r\r\r");
    state.ResumeTiming();
    cpu.Begin();
    standings::CheckPlayerFile(standings.scenario.ctx, standings.StatusFlags, standings.MonthTop);
    cpu.End();
    ForgetSent(standings.scenario);
  }
  cpu.Report(state);
  if (!standings.scenario.waiter.Done()) state.SkipWithError("the reset did not show both boards");
}
BENCHMARK(BM_MonthlyReset)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

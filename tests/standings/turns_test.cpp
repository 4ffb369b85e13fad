// A call's standing in the player file: finding the caller, turns per day, today's high,
// the status values, recording hands and the first call of a new month.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "door/files/file_ops.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/program.h"
#include "standings/monthly_reset.h"
#include "standings/player_file.h"
#include "standings/standings.h"
#include "standings_fixture.h"
#include "testing/harness.h"

namespace standings {
namespace {

using testing::FarewellProbe;
using testing::FileLines;
using testing::RecordWith;
using testing::WritePlayerFile;

const std::string kMarch = "0326";  // the scenario's clock: 03-10-2026
const std::string kMonthEnded = "The month has ended; this hand was not recorded.";

class StandingsCall : public ::testing::Test {
 protected:
  door::testing::Scenario scenario;
  door::DoorContext& ctx = scenario.ctx;
  std::string StatusFlags = "0000N010NN";
  std::string TurnsPerDay = "3";
  std::string PlayerLine, MonthTop, TodaysHigh, TodaysHighName, DayTotal;
  std::string HandScore = "   0";
  FarewellProbe farewell;

  void CallerIs(const std::string& name) { ctx.UserName = door::LeftJustify(name, 20); }
  void PlayDay(const std::string& twoDigits) { StatusFlags.replace(6, 2, twoDigits); }
  void StartCall() {
    FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
    ComputeTurnsLeft(TurnsPerDay, StatusFlags, PlayerLine);
    FindTodaysHigh(ctx, TodaysHigh, TodaysHighName, StatusFlags);
    ShowPlayerStatus(ctx, StatusFlags, TodaysHigh, TodaysHighName, PlayerLine, TurnsPerDay,
                     DayTotal);
  }
  void PlayHand(const std::string& score) {
    HandScore = score;
    RecordHand(ctx, StatusFlags, TurnsPerDay, DayTotal, HandScore, PlayerLine);
  }
};

TEST_F(StandingsCall, FirstCallEverCreatesTheFileAndAppendsTheCaller) {
  CallerIs("Tom");
  FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
  EXPECT_EQ(FileLines(scenario),
            (std::vector<std::string>{DefaultHeader(kMarch), NewRecord("TOM")}));
  EXPECT_EQ(StatusFlags, "0202N010NN");
  EXPECT_EQ(PlayerLine, NewRecord("TOM"));
  EXPECT_EQ(scenario.waiter.KeyWaits(), 0) << "no month reset runs on a new file";
}

TEST_F(StandingsCall, ACallerIsMatchedWithoutRegardToCase) {
  const std::string tom = RecordWith("TOM", {{5, 2, 100}});
  WritePlayerFile(scenario, DefaultHeader(kMarch), {RecordWith("ALICE", {}), tom});
  const std::string before = scenario.dir.Read(kPlayerFileName);
  CallerIs("tOm");
  FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
  EXPECT_EQ(PlayerLine, tom);
  EXPECT_EQ(StatusFlags.substr(0, 4), "0303");
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), before);
}

TEST_F(StandingsCall, TheFiftiethCallerIsAddedAndTheFiftyFirstTurnedAway) {
  std::vector<std::string> records;
  for (int i = 1; i <= 49; ++i) records.push_back(RecordWith("PLAYER " + std::to_string(i), {}));
  WritePlayerFile(scenario, DefaultHeader(kMarch), records);
  CallerIs("FIFTIETH");
  FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
  EXPECT_EQ(StatusFlags.substr(0, 4), "5151");
  EXPECT_EQ(FileLines(scenario).size(), 51u);

  const std::string full = scenario.dir.Read(kPlayerFileName);
  CallerIs("LATECOMER");
  const int status = door::testing::RunUntilEnd(
      [&] { FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get()); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(farewell.calls, 1);
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), full) << "the file must not change";
  EXPECT_EQ(scenario.Text(11, 21, 40), "Sorry, this month's player list is full.");
}

TEST(ComputeTurnsLeft, TurnsAreTheSettingLessTheDaysHandsClampedToOneDigit) {
  struct Case {
    const char* turnsPerDay;
    int handsOnDay;
    char expected;
  };
  const Case cases[] = {{"3", 3, '0'}, {"3", 1, '2'},  {"3", 0, '3'},
                        {"9", 0, '9'}, {"12", 0, '9'}, {"1", 5, '0'}};
  for (const Case& c : cases) {
    const std::string record = RecordWith("ANN", {{7, c.handsOnDay, 10}});
    std::string flags = "0000N007NN";
    ComputeTurnsLeft(c.turnsPerDay, flags, record);
    EXPECT_EQ(flags, std::string("0000") + "N" + c.expected + "07NN")
        << c.turnsPerDay << " per day, " << c.handsOnDay << " played";
  }
}

TEST_F(StandingsCall, TwoHandsOnTheFifthFillItsSlot) {
  const std::string ann = RecordWith("ANN", {{5, 1, 40}});
  WritePlayerFile(scenario, DefaultHeader(kMarch), {ann, NewRecord("TOM")});
  CallerIs("Tom");
  PlayDay("05");
  StartCall();
  EXPECT_EQ(StatusFlags[5], '3');
  EXPECT_EQ(DayTotal, "0000");  // a fresh slot shows its four zeros

  PlayHand("120");
  EXPECT_EQ(DayTotal, " 120");
  EXPECT_EQ(HandScore, "   0");
  EXPECT_EQ(StatusFlags[5], '2');
  PlayHand("80");
  EXPECT_EQ(StatusFlags[5], '1');
  EXPECT_EQ(scenario.Text(8, 19, 4), " 200");
  EXPECT_EQ(scenario.CellAt(8, 19).fg, 14);

  std::string tom = NewRecord("TOM");
  tom.replace(40, 5, "2 200");  // columns 41-45
  EXPECT_EQ(FileLines(scenario), (std::vector<std::string>{DefaultHeader(kMarch), ann, tom}));
  EXPECT_EQ(PlayerLine, tom);
}

TEST_F(StandingsCall, AHandOfNoPointsIsRecordedButUsesNoTurn) {
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  PlayHand("   0");
  EXPECT_EQ(StatusFlags[5], '3');
  EXPECT_EQ(Columns(FileLines(scenario)[1], 66, 5), "0   0");  // day 10: columns 66-70
}

TEST_F(StandingsCall, DayTotalsAreRightJustifiedInFourColumns) {
  struct Case {
    const char* dayTotal;
    const char* handScore;
    const char* stored;
  };
  const Case cases[] = {{"0000", "9", "   9"}, {"0000", "12345", "1234"}, {"  20", "-5", "  15"}};
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  for (const Case& c : cases) {
    // The total is the file's: the hand is added to the record as read under the lock.
    WritePlayerFile(scenario, DefaultHeader(kMarch),
                    {ReplaceDaySlot(NewRecord("TOM"), 10, "0", c.dayTotal)});
    StatusFlags[5] = '3';
    PlayHand(c.handScore);
    EXPECT_EQ(DayTotal, c.stored);
    EXPECT_EQ(Columns(FileLines(scenario)[1], 67, 4), c.stored);
  }
}

TEST_F(StandingsCall, RecordsAppendedByAnotherNodeSurviveAHand) {
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  const std::string zed = RecordWith("ZED", {{10, 1, 77}});
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM"), zed});
  PlayHand("50");
  const std::vector<std::string> lines = FileLines(scenario);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Columns(lines[1], 66, 5), "1  50");
  EXPECT_EQ(lines[2], zed);
}

// Another node recorded a hand for the same caller after this call read the record (a
// BBS that let the caller in twice): both hands count, in hands and in the total.
TEST_F(StandingsCall, TheHandIsAddedToTheRecordAsTheFileHasItNow) {
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  WritePlayerFile(scenario, DefaultHeader(kMarch), {RecordWith("TOM", {{10, 1, 130}})});
  PlayHand("165");
  EXPECT_EQ(Columns(FileLines(scenario)[1], 66, 5), "2 295");
  EXPECT_EQ(Columns(PlayerLine, 66, 5), "2 295");
  EXPECT_EQ(DayTotal, " 295");
  EXPECT_EQ(StatusFlags[5], '1') << "three turns a day, two used";
  EXPECT_EQ(scenario.link->Sent().find(kMonthEnded), std::string::npos);
}

TEST_F(StandingsCall, AHandWhoseRecordIsGoneGoesIntoNoOtherRecord) {
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  // Another node replaced the file: a longer name that starts alike, and someone else.
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOMMY"), NewRecord("ANN")});
  const std::string before = scenario.dir.Read(kPlayerFileName);
  const std::string promptRow = scenario.Row(13);
  const int64_t started = scenario.clock.MonotonicMs();
  PlayHand("50");
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), before);
  // The caller is told on the prompt line, for three seconds, and the row is put back.
  EXPECT_NE(scenario.link->Sent().find(kMonthEnded), std::string::npos);
  // A Pause of n seconds counts n turns of the clock's second: more than n - 1 seconds.
  EXPECT_GT(scenario.clock.MonotonicMs() - started, 2000);
  EXPECT_EQ(scenario.Row(13), promptRow);
  // The call still counts the hand against its own copy of the record.
  EXPECT_EQ(Columns(PlayerLine, 66, 5), "1  50");
  EXPECT_EQ(StatusFlags[5], '2');
}

// A file with more lines than it may hold (here last month's, as a reset would find it):
// the call ends on the fatal path with error 9, and the file is neither cut back to a
// new month nor rewritten, so nothing in it is lost.
TEST_F(StandingsCall, ADamagedFileIsNeverResetOrRewritten) {
  for (const std::string& month : {std::string("0226"), kMarch}) {
    std::vector<std::string> records;
    for (int i = 1; i <= 51; ++i)
      records.push_back(RecordWith("P" + std::to_string(i), {{3, 1, 50}}));
    WritePlayerFile(scenario, DefaultHeader(month), records);
    const std::string before = scenario.dir.Read(kPlayerFileName);
    CallerIs("Tom");
    try {
      FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
      ADD_FAILURE() << month << ": a damaged file was used";
    } catch (const door::DoorError& error) {
      EXPECT_EQ(error.Number(), 9) << month;
      EXPECT_EQ(error.EditText(), "TAVIPLAY.DAT: damaged: more than 51 lines") << month;
    }
    EXPECT_EQ(scenario.dir.Read(kPlayerFileName), before) << month;
    EXPECT_EQ(farewell.calls, 0);
  }
}

// The file is damaged between the start of the call and the end of a hand: the hand
// cannot go into it without dropping what lies beyond its bound, so the file is left as
// it is and the call ends on the fatal path, whose record names the hand for the sysop.
TEST_F(StandingsCall, AFileDamagedDuringTheHandEndsTheCallAndTheRecordNamesTheHand) {
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  const std::string damaged =
      scenario.dir.Read(kPlayerFileName) + NewRecord("TOM") + std::string(300, 'x') + "\r\n";
  scenario.dir.Write(kPlayerFileName, damaged);
  const int status = door::RunDoorProgram(ctx, [&] { PlayHand("755"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), damaged);
  const std::vector<std::string> record = FileLines(scenario, "ERROR.LOG");
  ASSERT_EQ(record.size(), 8u);
  EXPECT_EQ(record[2], " 9  - Subscript out of range.");
  EXPECT_EQ(record[3],
            "TAVIPLAY.DAT: damaged: line 3 is longer than 275 characters; not recorded: day 10, "
            "755 points");
  EXPECT_EQ(record[4], "Tom                 ");
}

TEST_F(StandingsCall, ALockHeldOverASecondIsRetriedAndTheHandStillRecorded) {
  WritePlayerFile(scenario, DefaultHeader(kMarch), {NewRecord("TOM")});
  CallerIs("Tom");
  StartCall();
  // Another node holds the lock until this one's lock wait has run out and the error
  // handler has begun the pause before its retry.
  std::atomic<bool> held{false};
  std::atomic<bool> retrying{false};
  scenario.waiter.OnPause([&] {
    retrying = true;
    retrying.notify_one();
  });
  std::thread otherNode([&] {
    door::FileLock lock(door::LockPathFor(kPlayerFileName), door::LockMode::Exclusive);
    held = true;
    held.notify_one();
    retrying.wait(false);
  });
  held.wait(false);
  PlayHand("60");
  otherNode.join();
  EXPECT_TRUE(retrying);
  ASSERT_GE(ctx.lockRetries, 1);
  EXPECT_EQ(scenario.Text(25, 1, 14), "LOCK RETRY  " + door::NumberText(ctx.lockRetries) + " ");
  EXPECT_EQ(Columns(FileLines(scenario)[1], 66, 5), "1  60");
}

TEST_F(StandingsCall, TodaysHighNamesTheEarliestBestRecordOfTheDayPlayed) {
  struct Case {
    const char* day;
    std::vector<std::string> records;
    const char* high;
    const char* holder;
  };
  const std::string first = RecordWith("ALEXANDRA THE GREAT", {{10, 1, 300}, {3, 1, 20}});
  const std::string second = RecordWith("BORIS", {{10, 2, 300}, {3, 1, 90}});
  const Case cases[] = {
      {"10", {NewRecord("A"), NewRecord("B")}, "   0", "NONE YET"},
      {"10", {first, second}, "300", "ALEXANDRA THE GREA"},
      {"03", {first, second}, "90", "BORIS             "},
      {"00", {NewRecord("A"), first}, "300", "ALEXANDRA THE GREA"},  // 00: today, the 10th
  };
  for (const Case& c : cases) {
    WritePlayerFile(scenario, DefaultHeader(kMarch), c.records);
    PlayDay(c.day);
    FindTodaysHigh(ctx, TodaysHigh, TodaysHighName, StatusFlags);
    EXPECT_EQ(TodaysHigh, c.high) << "day " << c.day;
    EXPECT_EQ(TodaysHighName, c.holder) << "day " << c.day;
  }
}

TEST_F(StandingsCall, StatusValuesGoToTheirCells) {
  struct Cell {
    int row, col;
    std::string text;
    int fg;
  };
  // A name from a file written elsewhere, with markup and an escape in it.
  const std::string odd = "||E0\x1b[2JODD" + std::string(11, ' ') + std::string(255, '0');
  const std::string line = ReplaceDaySlot(odd, 4, "1", "  35");
  PlayDay("04");
  ShowPlayerStatus(ctx, StatusFlags, "300", "BORIS", line, "3", DayTotal);
  EXPECT_EQ(DayTotal, "  35");
  const Cell cells[] = {
      {4, 19, "03-04-2026", 14}, {5, 19, "300", 9}, {6, 11, "BORIS", 9}, {7, 16, "||E0?[2JODD", 14},
      {8, 19, "  35", 14},       {9, 10, "2", 14},  {9, 16, "3", 14},    {15, 23, "   0", 14},
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(scenario.Text(cell.row, cell.col, static_cast<int>(cell.text.size())), cell.text)
        << "row " << cell.row << ", column " << cell.col;
    EXPECT_EQ(scenario.CellAt(cell.row, cell.col).fg, cell.fg);
    EXPECT_EQ(scenario.CellAt(cell.row, cell.col).bg, 0);
  }
}

TEST(TurnsPerDaySetting, OnlyOneToNineIsAccepted) {
  door::testing::Scenario scenario;
  for (const char* good : {"1", " 3", "9"}) {
    EXPECT_EQ(TurnsPerDayValue(scenario.ctx, good), door::TextNumber(good));
  }
  for (const char* bad : {"0", "10", "", "x", "-2"}) {
    try {
      TurnsPerDayValue(scenario.ctx, bad);
      ADD_FAILURE() << '"' << bad << "\" was accepted";
    } catch (const door::DoorError& error) {
      EXPECT_EQ(error.Number(), 5);
      EXPECT_NE(scenario.ctx.EditText.find("1 to 9"), std::string::npos);
      EXPECT_NE(scenario.ctx.EditText.find('"' + std::string(bad) + '"'), std::string::npos);
    }
  }
}

// --- The first call of a new month.

TEST(NewMonthHeader, LastMonthsWinnerAndTheAllTimeRule) {
  struct Case {
    const char* allTimeScore;
    int winnerTotal;  // one day's total of the only scoring player; net = total + 100
    const char* lastName;
    const char* lastScore;
    const char* allTimeName;
    const char* newAllTimeScore;
  };
  const Case cases[] = {
      {"30000", 500, "W", "600", "Lumo Vartell", "30000"},
      {"  599", 500, "W", "600", "W", "600"},
      {"  600", 500, "W", "600", "Lumo Vartell", "600"},  // only a greater score replaces it
      {"  600", 0, "nobody", "0", "Lumo Vartell", "600"},
      // A wide all-time score is compared without 16-bit wrap-around.
      {"313069", 9000, "W", "9100", "Lumo Vartell", "313069"},
  };
  for (const Case& c : cases) {
    PlayerFile file{BuildHeader("0226", "OLD", "10", "Lumo Vartell", c.allTimeScore),
                    {NewRecord("IDLE"), RecordWith("W", {{2, 1, c.winnerTotal}})}};
    EXPECT_EQ(NewMonthHeader(file, kMarch),
              BuildHeader(kMarch, c.lastName, c.lastScore, c.allTimeName, c.newAllTimeScore))
        << "all-time " << c.allTimeScore << ", winner " << c.winnerTotal;
  }
}

TEST_F(StandingsCall, FirstCallOfAMonthShowsBothScoreboardsAndResetsOnce) {
  WritePlayerFile(scenario, BuildHeader("0226", "nobody", "0", "Lumo Vartell", "30000"),
                  {RecordWith("AMY", {{1, 1, 300}}), RecordWith("BEN", {{2, 3, 500}})});
  CallerIs("Tom");
  scenario.CallerTypes("qq");  // leaves last month's scoreboard, then the new one
  FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
  EXPECT_TRUE(scenario.waiter.Done());
  const std::string sent = scenario.link->Sent();
  const size_t maintenance = sent.find("Performing Maintenance");
  const size_t benRow = sent.find("   1   BEN ");
  ASSERT_NE(maintenance, std::string::npos);
  ASSERT_NE(benRow, std::string::npos);
  EXPECT_LT(maintenance, benRow);
  // The new month's scoreboard: last month's high in the headings, no rows.
  EXPECT_EQ(scenario.Text(6, 35, 6), "   600");
  EXPECT_EQ(scenario.Text(6, 56, 20), "BEN                 ");
  EXPECT_EQ(scenario.Text(11, 1, 79), std::string(79, ' '));
  EXPECT_EQ(FileLines(scenario),
            (std::vector<std::string>{BuildHeader(kMarch, "BEN", "600", "Lumo Vartell", "30000"),
                                      NewRecord("TOM")}));
  EXPECT_EQ(StatusFlags.substr(0, 4), "0202");
}

TEST_F(StandingsCall, ADateSetBackToAnEarlierMonthAlsoResets) {
  WritePlayerFile(scenario, DefaultHeader("0426"), {RecordWith("AMY", {{1, 1, 0}})});
  CallerIs("Amy");
  scenario.CallerTypes("qq");
  FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get());
  EXPECT_EQ(FileLines(scenario),
            (std::vector<std::string>{BuildHeader(kMarch, "nobody", "0", "Lumo Vartell", "30000"),
                                      NewRecord("AMY")}));
}

TEST_F(StandingsCall, AFileAnotherNodeHasResetIsLeftAlone) {
  WritePlayerFile(scenario, BuildHeader(kMarch, "BEN", "600", "Lumo Vartell", "30000"),
                  {RecordWith("CAL", {{9, 1, 10}})});
  const std::string before = scenario.dir.Read(kPlayerFileName);
  EXPECT_FALSE(ResetPlayerFileForMonth(ctx, kMarch));
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), before);
  // The node that still has the old month resets exactly once.
  EXPECT_TRUE(ResetPlayerFileForMonth(ctx, "0426"));
  const std::string once = scenario.dir.Read(kPlayerFileName);
  EXPECT_EQ(once, BuildHeader("0426", "CAL", "110", "Lumo Vartell", "30000") + "\r\n");
  EXPECT_FALSE(ResetPlayerFileForMonth(ctx, "0426"));
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), once);
}

TEST_F(StandingsCall, ACallerWhoHangsUpDuringMaintenanceLeavesTheFileAsItWas) {
  WritePlayerFile(scenario, DefaultHeader("0226"), {RecordWith("AMY", {{1, 1, 300}})});
  const std::string before = scenario.dir.Read(kPlayerFileName);
  int actions = 0;
  ctx.events.returnToBbs = [&] {
    ++actions;
    throw door::ProgramEnd{0};
  };
  CallerIs("Tom");
  scenario.CallerHangsUp(1500);  // while last month's scoreboard is up
  const int status = door::testing::RunUntilEnd(
      [&] { FindPlayer(ctx, StatusFlags, PlayerLine, MonthTop, farewell.Get()); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(scenario.dir.Read(kPlayerFileName), before);
}

}  // namespace
}  // namespace standings

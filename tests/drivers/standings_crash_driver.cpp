// standings_crash_driver: runs the real standings operations of a call on the player file
// and the bulletin of its working directory, one command line of standard input at a
// time, so that a test can kill it with SIGKILL at any moment of them. Before command i it
// writes "B i" and after it "D i" to standard output (unbuffered), so the killer knows
// which command was under way.
//
//   clock MONTH YEAR       the date the operations see (the 10th of that month)
//   append NAME            a new caller arrives: FindPlayer appends the caller's record
//   record DAY SCORE NAME  a hand of SCORE on DAY: FindPlayer (a look-up), ComputeTurnsLeft,
//                          FindTodaysHigh, ShowPlayerStatus, RecordHand (the slot rewrite)
//   reset MONTH YEAR       the first call of a new month: CheckPlayerFile with the clock
//                          moved to that month runs the monthly reset with its screens
//   bulletin               a game ends: ShowScoreboard with the flag letter F writes
//                          TAVI-ON.ANS, TAVI-ON.HTM and TAVI-ON.JSON
//   errorlog NUMBER        the error handler's record of error NUMBER appended to ERROR.LOG
//   question L1|L2|L3|L4|ANSWER|SECONDS
//                          qmaker's append of one question to TAVIEVNT.DAT
//
// The screens' key waits are answered by a scripted caller that presses "n"; time is
// virtual, so the pauses of the screens take no time. Exit status: 0 at the end of the
// input, 3 when a full player list turns a caller away, 4 on a door error (printed).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "door/core/dropfile.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "questions/question_file.h"
#include "standings/standings.h"
#include "testing/harness.h"

namespace {

using door::testing::FakeConsole;
using door::testing::FakeLink;
using door::testing::ScriptedWaiter;
using door::testing::VirtualClock;

constexpr int kDayOfMonth = 10;
constexpr const char* kTurnsPerDay = "9";
constexpr size_t kKeysAhead = 16;

void Say(const std::string& text) {
  const std::string line = text + "\n";
  if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(5);
}

std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

class Driver {
 public:
  Driver()
      : clock_(door::WallTime{2026, 3, kDayOfMonth, 12, 0, 0, 0}),
        waiter_(clock_, console_),
        ctx_(clock_, console_, waiter_) {
    auto link = std::make_unique<FakeLink>();
    link_ = link.get();
    waiter_.SetLink(link_);
    ctx_.SetLink(std::move(link));
    ctx_.ComPort = 1;
    console_.SetHasTerminal(false);
  }

  void Run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    KeepKeysAhead();
    if (command == "clock") {
      int month = 0, year = 0;
      words >> month >> year;
      SetMonth(month, year);
    } else if (command == "append") {
      Call(RestOf(words), kDayOfMonth, 'N');
    } else if (command == "record") {
      int day = 0, score = 0;
      words >> day >> score;
      Record(RestOf(words), day, score);
    } else if (command == "reset") {
      int month = 0, year = 0;
      words >> month >> year;
      SetMonth(month, year);
      std::string flags = "0000N0" + TwoDigits(kDayOfMonth) + "NN";
      standings::CheckPlayerFile(ctx_, flags, MonthTop_);
    } else if (command == "bulletin") {
      const std::string flags = "0000N0" + TwoDigits(kDayOfMonth) + "NF";
      standings::ShowScoreboard(ctx_, flags, MonthTop_);
    } else if (command == "errorlog") {
      int number = 0;
      words >> number;
      if (!door::AppendErrorLog(door::ErrorLogRecord(ctx_, number))) _exit(6);
    } else if (command == "question") {
      AppendQuestion(RestOf(words));
    } else {
      std::fprintf(stderr, "unknown command: %s\n", line.c_str());
      _exit(2);
    }
    link_->ClearSent();
  }

 private:
  static std::string RestOf(std::istringstream& words) {
    std::string rest;
    std::getline(words >> std::ws, rest);
    return rest;
  }

  static void AppendQuestion(const std::string& fields) {
    bonus::BonusQuestion question;
    std::istringstream parts(fields);
    for (std::string& line : question.lines) std::getline(parts, line, '|');
    bonus::AppendQuestion(bonus::kQuestionFileName, question);
  }

  void SetMonth(int month, int year) {
    clock_.SetWall(door::WallTime{year, month, kDayOfMonth, 12, 0, 0, 0});
  }

  // Every screen wait of these operations takes "n" (leave the page, decline).
  void KeepKeysAhead() {
    while (waiter_.Remaining() < kKeysAhead) {
      waiter_.Add(ScriptedWaiter::Step{ScriptedWaiter::Target::Caller, "n", 0});
    }
  }

  // The start of a call up to the play screen's status values, on `day`.
  void Call(const std::string& name, int day, char flag) {
    ctx_.UserName = door::CallerNameField(name);
    StatusFlags_ = "0000N0" + TwoDigits(day) + "N" + flag;
    standings::FindPlayer(ctx_, StatusFlags_, PlayerLine_, MonthTop_,
                          [] { throw door::ProgramEnd{3}; });
    standings::ComputeTurnsLeft(kTurnsPerDay, StatusFlags_, PlayerLine_);
    standings::FindTodaysHigh(ctx_, TodaysHigh_, TodaysHighName_, StatusFlags_);
    standings::ShowPlayerStatus(ctx_, StatusFlags_, TodaysHigh_, TodaysHighName_, PlayerLine_,
                                kTurnsPerDay, DayTotal_);
  }

  void Record(const std::string& name, int day, int score) {
    Call(name, day, 'F');
    std::string handScore = door::NumberText(score);
    standings::RecordHand(ctx_, StatusFlags_, kTurnsPerDay, DayTotal_, handScore, PlayerLine_);
  }

  VirtualClock clock_;
  FakeConsole console_;
  ScriptedWaiter waiter_;
  door::DoorContext ctx_;
  FakeLink* link_ = nullptr;
  std::string StatusFlags_, PlayerLine_, MonthTop_, DayTotal_, TodaysHigh_, TodaysHighName_;
};

}  // namespace

int main() {
  Driver driver;
  std::string line;
  for (int i = 0; std::getline(std::cin, line); ++i) {
    Say("B " + std::to_string(i));
    try {
      driver.Run(line);
    } catch (const door::ProgramEnd& end) {
      Say("P " + std::to_string(i) + " " + std::to_string(end.status));
      return 3;
    } catch (const door::DoorError& error) {
      Say("E " + std::to_string(i) + " " + error.what());
      return 4;
    }
    Say("D " + std::to_string(i));
  }
  return 0;
}

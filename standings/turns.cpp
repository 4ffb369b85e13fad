// Turns per day, the caller's record, today's high and the recording of a hand.
#include <algorithm>

#include "door/clock.h"
#include "door/colours.h"
#include "door/context.h"
#include "door/errors.h"
#include "door/input.h"
#include "door/output.h"
#include "door/util.h"
#include "standings/bulletin.h"
#include "standings/player_file.h"
#include "standings/scoreboard.h"
#include "standings/standings.h"

namespace standings {
namespace {

constexpr int kIllegalFunctionCall = 5;
using door::kBlack;
using door::kLightBlue;
using door::kYellow;

int DayBeingPlayed(const std::string& StatusFlags) {
  return door::TextNumber(StatusFlags.substr(6, 2));
}

void ShowFullListAndLeave(door::DoorContext& ctx, const Farewell& farewell) {
  door::ClearScreen(ctx, kBlack);
  door::PrintAt(ctx, "Sorry, this month's player list is full.", 10, kBlack, 11, 21);
  door::PrintAt(ctx, "Please try again next month.", 10, kBlack, 12, 27);
  door::Pause(ctx, 3);
  farewell();
  throw door::ProgramEnd{0};
}

}  // namespace

int TurnsPerDayValue(door::DoorContext& ctx, const std::string& TurnsPerDay) {
  const int value = door::TextNumber(TurnsPerDay);
  if (value < 1 || value > 9) {
    ctx.EditText = "Turns per day (configuration line 8) must be 1 to 9, not \"" +
                   BlankControls(TurnsPerDay) + "\"";
    door::RaiseError(kIllegalFunctionCall, ctx.EditText);
  }
  return value;
}

void FindPlayer(door::DoorContext& ctx, std::string& StatusFlags, std::string& PlayerLine,
                std::string& MonthTop, const Farewell& farewell) {
  CheckPlayerFile(ctx, StatusFlags, MonthTop);
  const std::string key = RecordName(ctx.UserName);
  int linesRead = 0;
  int lineNumber = 0;
  bool full = false;
  // Looked up, and appended when missing, in one exclusive step: two nodes of one caller
  // never both append, and the file never grows beyond 51 lines.
  UpdatePlayerFile(ctx, [&](PlayerFile& file) {
    const auto lookUp = [&] {
      linesRead = std::min(1 + static_cast<int>(file.records.size()), kMostLines);
      for (int line = 2; line <= linesRead; ++line) {
        const std::string& record = file.records[static_cast<size_t>(line) - 2];
        if (RecordName(Columns(record, 1, kNameLength)) == key) {
          PlayerLine = record;
          lineNumber = line;
          return true;
        }
      }
      return false;
    };
    full = false;
    if (lookUp()) return false;
    if (linesRead >= kMostLines) {
      full = true;
      return false;
    }
    file.records.push_back(NewRecord(ctx.UserName));
    lookUp();
    return true;
  });
  if (full) ShowFullListAndLeave(ctx, farewell);
  StatusFlags.replace(0, 2, TwoDigits(linesRead));
  StatusFlags.replace(2, 2, TwoDigits(lineNumber));
}

void ComputeTurnsLeft(const std::string& TurnsPerDay, std::string& StatusFlags,
                      const std::string& PlayerLine) {
  const int hands = HandsOnDay(PlayerLine, DayBeingPlayed(StatusFlags));
  const int left = std::clamp(door::TextNumber(TurnsPerDay) - hands, 0, 9);
  StatusFlags.replace(5, 1, door::NumberText(left));
}

void FindTodaysHigh(door::DoorContext& ctx, std::string& TodaysHigh, std::string& TodaysHighName,
                    const std::string& StatusFlags) {
  int day = DayBeingPlayed(StatusFlags);
  if (day == 0) day = ctx.clock.Now().day;
  TodaysHigh = "   0";
  TodaysHighName = "NONE YET";
  const PlayerFile file = ReadPlayerFile(ctx);
  int high = 0;
  for (const std::string& record : file.records) {
    const int score = DayScore(record, day);
    if (score > high) {  // a tie keeps the earlier record
      high = score;
      TodaysHigh = door::NumberText(score);
      TodaysHighName = Columns(record, 1, 18);
    }
  }
}

void ShowPlayerStatus(door::DoorContext& ctx, const std::string& StatusFlags,
                      const std::string& TodaysHigh, const std::string& TodaysHighName,
                      const std::string& PlayerLine, const std::string& TurnsPerDay,
                      std::string& DayTotal) {
  const int day = DayBeingPlayed(StatusFlags);
  const std::string date = door::DateText(ctx.clock.Now());
  DayTotal = DayTotalText(PlayerLine, day);
  door::PrintAt(ctx, date.substr(0, 3) + StatusFlags.substr(6, 2) + date.substr(5), kYellow, kBlack,
                4, 19);
  door::PrintLiteral(ctx, TodaysHigh, kLightBlue, kBlack, 5, 19);
  door::PrintLiteral(ctx, TodaysHighName, kLightBlue, kBlack, 6, 11);
  door::PrintLiteral(ctx, Columns(PlayerLine, 1, 18), kYellow, kBlack, 7, 16);
  door::PrintLiteral(ctx, DayTotal, kYellow, kBlack, 8, 19);
  door::PrintAt(ctx, door::NumberText(HandsOnDay(PlayerLine, day) + 1), kYellow, kBlack, 9, 10);
  door::PrintLiteral(ctx, TurnsPerDay, kYellow, kBlack, 9, 16);
  door::PrintAt(ctx, "   0", kYellow, kBlack, 15, 23);
}

void RecordHand(door::DoorContext& ctx, std::string& StatusFlags, const std::string& TurnsPerDay,
                std::string& DayTotal, std::string& HandScore, std::string& PlayerLine) {
  const int turnsPerDay = TurnsPerDayValue(ctx, TurnsPerDay);
  const int handScore = door::TextNumber(HandScore);
  DayTotal = door::RightJustify(door::NumberText(door::TextNumber(DayTotal) + handScore), 4);
  door::PrintAt(ctx, DayTotal, kYellow, kBlack, 8, 19);

  int left = door::TextNumber(StatusFlags.substr(5, 1)) - 1;
  if (handScore == 0) ++left;  // a hand that scores 0 does not use up a turn
  left = std::clamp(left, 0, 9);
  HandScore = "   0";
  StatusFlags.replace(5, 1, door::NumberText(left));
  const std::string played = door::NumberText(std::clamp(turnsPerDay - left, 0, 9));
  const int day = DayBeingPlayed(StatusFlags);

  const std::string name = PlayerLine.substr(0, std::min(PlayerLine.size(), kNameLength));
  bool found = false;
  UpdatePlayerFile(ctx, [&](PlayerFile& file) {
    // Looked up by name in the fresh file: other nodes may have appended meanwhile.
    for (std::string& record : file.records) {
      if (record.compare(0, kNameLength, name) == 0) {
        record = ReplaceDaySlot(record, day, played, DayTotal);
        PlayerLine = record;
        found = true;
        return true;
      }
    }
    found = false;
    return false;
  });
  // The record is gone (another node reset the file): no other record gets the hand,
  // but the call goes on counting its turns from its own copy.
  if (!found) PlayerLine = ReplaceDaySlot(PlayerLine, day, played, DayTotal);
}

}  // namespace standings

// Turns per day, the caller's record, today's high and the recording of a hand.
#include <algorithm>
#include <string>
#include <vector>

#include "door/core/colours.h"
#include "door/core/screen_image.h"
#include "door/core/util.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "standings/bulletin.h"
#include "standings/player_file.h"
#include "standings/scoreboard.h"
#include "standings/standings.h"

namespace standings {
namespace {

using door::kBlack;
using door::kLightBlue;
using door::kYellow;
constexpr int kPromptRow = 13;
constexpr int kPromptCol = 4;
constexpr int kNotRecordedSeconds = 3;
constexpr const char* kMonthEnded = "The month has ended; this hand was not recorded.";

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

// Day `day` of `record` with one more hand (or none, for a hand that scored 0) and the
// score added to its total.
std::string WithHandAdded(const std::string& record, int day, int handsAdded, int score) {
  const int hands = std::clamp(HandsOnDay(record, day) + handsAdded, 0, 9);
  const std::string total = door::RightJustify(door::NumberText(DayScore(record, day) + score), 4);
  return ReplaceDaySlot(record, day, door::NumberText(hands), total);
}

// On the prompt line, for a hand finished after another node began a new month. The
// message is longer than the prompt's panel, so the cells it covered are put back as
// they were once it has been read.
void TellHandNotRecorded(door::DoorContext& ctx) {
  const std::string message = kMonthEnded;
  std::vector<door::Cell> covered;
  for (size_t i = 0; i < message.size(); ++i) {
    covered.push_back(ctx.screen.At(kPromptRow, kPromptCol + static_cast<int>(i)));
  }
  door::PrintLiteral(ctx, message, kYellow, kBlack, kPromptRow, kPromptCol);
  door::Pause(ctx, kNotRecordedSeconds);
  // Put back in runs of one colour pair.
  for (size_t start = 0; start < covered.size();) {
    size_t end = start;
    std::string text;
    while (end < covered.size() && covered[end].fg == covered[start].fg &&
           covered[end].bg == covered[start].bg) {
      text += static_cast<char>(covered[end].ch);
      ++end;
    }
    door::PrintLiteral(ctx, text, covered[start].fg, covered[start].bg, kPromptRow,
                       kPromptCol + static_cast<int>(start));
    start = end;
  }
}

}  // namespace

int TurnsPerDayValue(door::DoorContext& ctx, const std::string& TurnsPerDay) {
  const int value = door::TextNumber(TurnsPerDay);
  if (value < 1 || value > 9) {
    ctx.EditText = "Turns per day (configuration line 8) must be 1 to 9, not \"" +
                   BlankControls(TurnsPerDay) + "\"";
    door::RaiseError(door::kIllegalFunctionCall, ctx.EditText);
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
  const int day = DayBeingPlayed(StatusFlags);
  // A hand that scores 0 does not use up a turn.
  const int handsAdded = handScore == 0 ? 0 : 1;
  HandScore = "   0";
  // Shown before the file is touched: this print is the last point where the sysop's F1
  // (or a hang-up) can run the return-to-BBS action, which then records this hand itself
  // from the call's values; once the record is written nothing may run it before the end
  // of the hand has taken the new values over. The total is this node's reckoning, which
  // is the file's unless another node recorded for the same caller meanwhile; the next
  // play screen shows the file's.
  door::PrintAt(ctx,
                door::RightJustify(door::NumberText(door::TextNumber(DayTotal) + handScore), 4),
                kYellow, kBlack, 8, 19);

  const std::string name = PlayerLine.substr(0, std::min(PlayerLine.size(), kNameLength));
  bool found = false;
  try {
    UpdatePlayerFile(ctx, [&](PlayerFile& file) {
      // Looked up by name in the fresh file, and the hand added to the day as it stands
      // there: other nodes may have appended meanwhile, or recorded for this caller.
      for (std::string& record : file.records) {
        if (record.compare(0, kNameLength, name) == 0) {
          record = WithHandAdded(record, day, handsAdded, handScore);
          PlayerLine = record;
          found = true;
          return true;
        }
      }
      found = false;
      return false;
    });
  } catch (const door::DoorError& error) {
    // A file that cannot take the hand (damaged since the call began, a full disk) ends
    // the call on the fatal path and is left as it is; its record names the hand, so the
    // sysop can still add it.
    throw door::DoorError(error.Number(), error.Detail(),
                          (error.EditText().empty() ? ctx.EditText : error.EditText()) +
                              "; not recorded: day " + std::to_string(day) + ", " +
                              std::to_string(handScore) + " points");
  }
  if (!found) {
    // The record is gone: another node began a new month. No other record gets the
    // hand; the call goes on counting its turns from its own copy.
    PlayerLine = WithHandAdded(PlayerLine, day, handsAdded, handScore);
  }
  DayTotal = DayTotalText(PlayerLine, day);
  const int left = std::clamp(turnsPerDay - HandsOnDay(PlayerLine, day), 0, 9);
  StatusFlags.replace(5, 1, door::NumberText(left));
  if (!found) TellHandNotRecorded(ctx);
}

}  // namespace standings

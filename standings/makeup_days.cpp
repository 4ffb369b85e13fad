// Make-up and play-ahead days: the question, the calendar and the choice of a day.
#include "standings/makeup_days.h"

#include <algorithm>

#include "door/core/colours.h"
#include "door/core/util.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "standings/player_file.h"
#include "standings/standings.h"

namespace standings {
namespace {

using door::kBlack;
using door::kCyan;
using door::kGreen;
using door::kLightBlue;
using door::kLightGreen;
using door::kLightMagenta;
using door::kMagenta;
// Lets a caller who is out of turns move play to another day of the month. OfferMakeUpDays asks
// first, then reads the clock once and has BuildCalendar derive the day states from the player
// record. The same Calendar is drawn and later checked against the typed day, so what the screen
// shows as open is what the choice accepts. A valid choice goes into StatusFlags before the turns
// are recomputed; a refusal, or a month with nothing choosable, leaves through `leave` and does
// not come back.
constexpr int kPlayAheadDays = 3;

const std::string kYesNoKeys = "YyNn\r";
const std::string kDigitKeys = "1234567890\r";

// Each row is 24 blanks and a 31-character box, so the text between the side bars must stay 29
// characters wide to keep the right edge straight.
void DrawTitleBox(door::DoorContext& ctx) {
  const std::string indent(24, ' ');
  const std::string edge(29, '\xCD');
  const std::string rows[] = {
      indent + "\xC9" + edge + "\xBB",
      indent + "\xBA" + std::string(29, ' ') + "\xBA",
      indent + "\xBA" + "    T A V I - O N - G O !    " + "\xBA",
      indent + "\xBA" + std::string(29, ' ') + "\xBA",
      indent + "\xC8" + edge + "\xBC",
  };
  int row = 4;
  for (const std::string& text : rows) door::PrintAt(ctx, text, kLightMagenta, kBlack, row++, 1);
}

// One key of "YyNn" or Enter; the default keys are back afterwards.
std::string AskYesNo(door::DoorContext& ctx) {
  ctx.ValidKeys = kYesNoKeys;
  const std::string key = door::GetKey(ctx);
  ctx.ValidKeys = door::DefaultValidKeys();
  return key;
}

// The table runs from 28 to 31 days, so a 30-day month picks index 2; the clamp keeps an
// out-of-range length inside the table.
const std::string& DayNumbersRow3(int daysInMonth) {
  static const std::string rows[] = {
      " 21  22  23  24  25  26  27  28",
      " 21  22  23  24  25  26  27  28  29",
      " 21  22  23  24  25  26  27  28  29  30",
      " 21  22  23  24  25  26  27  28  29  30  31",
  };
  return rows[std::clamp(daysInMonth, 28, 31) - 28];
}

// A day takes four screen columns in the number rows and in the state rows alike, because the
// first four of a cell's eight characters are its colour code. Day 12 has its number in columns 25
// and 26 of row 10 and its letter in column 26 of row 11.
void DrawCalendar(door::DoorContext& ctx, const Calendar& calendar) {
  door::ClearScreen(ctx, kBlack);
  door::PrintAt(ctx, "PLAY DAYS FOR THE MONTH", kLightMagenta, kBlack, 3, 29);
  std::string rule;
  for (int i = 0; i < 26; ++i) rule += "\xAE\xAF";
  door::PrintAt(ctx, rule, kGreen, kBlack, 4, 14);
  const int daysInMonth = static_cast<int>(calendar.days.size());
  door::PrintAt(ctx, "  1   2   3   4   5   6   7   8   9  10", kLightBlue, kBlack, 7, 20);
  door::PrintAt(ctx, " 11  12  13  14  15  16  17  18  19  20", kLightBlue, kBlack, 10, 20);
  door::PrintAt(ctx, DayNumbersRow3(daysInMonth), kLightBlue, kBlack, 13, 20);
  const int cellRows[] = {8, 11, 14};
  for (int block = 0; block < 3; ++block) {
    std::string cells;
    const int lastDay = block == 2 ? daysInMonth : block * 10 + 10;  // the third row: 21 to n
    for (int day = block * 10 + 1; day <= lastDay; ++day) {
      cells += CellText(calendar.days[static_cast<size_t>(day) - 1]);
    }
    door::PrintAt(ctx, cells, kGreen, kBlack, cellRows[block], 20);
  }
  door::PrintAt(ctx,
                "||E0c ||B0- Completed Days    ||C0O ||B0- Open Days    ||C0P ||B0- Partial Days"
                "   ||E0u ||B0- Unavailable",
                kLightBlue, 8, 17, 4);
}

// The game's scoreboard and farewell; `leave` never returns.
[[noreturn]] void LeaveThrough(const Leave& leave) {
  leave();
  // Reached only if `leave` returns: a [[noreturn]] function must not come back to its caller, so
  // the program end is thrown here.
  throw door::ProgramEnd{0};
}

[[noreturn]] void SayGoodbye(door::DoorContext& ctx, const Leave& leave) {
  door::PrintAt(ctx, "O.K...  Thanks for playing.  See you tomorrow!", kLightMagenta, kBlack, 22,
                17);
  door::Pause(ctx, 2);
  LeaveThrough(leave);
}

}  // namespace

// With today 10 and 3 turns a day, day 13 is the last one in reach and day 14 is Unavailable;
// within reach 0 hands give Open, 2 give Partial and 3 give Completed. The month's length also
// cuts the play-ahead: on day 30 of 31 just one later day remains.
Calendar BuildCalendar(const std::string& PlayerLine, int turnsPerDay, int today, int daysInMonth) {
  Calendar calendar;
  for (int day = 1; day <= daysInMonth; ++day) {
    DayState state = DayState::Completed;
    if (day > today + kPlayAheadDays) state = DayState::Unavailable;
    if (state != DayState::Unavailable) {
      const int hands = HandsOnDay(PlayerLine, day);
      if (turnsPerDay > hands) {
        state = hands > 0 ? DayState::Partial : DayState::Open;
        ++calendar.choosable;
      }
    }
    calendar.days.push_back(state);
  }
  return calendar;
}

const std::string& CellText(DayState state) {
  static const std::string cells[] = {"||E0  c ", "||C0  O ", "||C0  P ", "||E0  u "};
  // Indexed by the enum's value, so the cells must stay in the order in which DayState declares
  // its states.
  return cells[static_cast<int>(state)];
}

void OfferMakeUpDays(door::DoorContext& ctx, std::string& StatusFlags, std::string& PlayerLine,
                     const std::string& TurnsPerDay, const Leave& leave) {
  const int turnsPerDay = TurnsPerDayValue(ctx, TurnsPerDay);
  door::ClearScreen(ctx, kBlack);
  DrawTitleBox(ctx);
  door::PrintAt(ctx, "You are out of turns for this day.  Would you like to", kLightGreen, kBlack,
                11, 15);
  door::PrintAt(ctx, " see if you have any make-up days available for play?", kLightGreen, kBlack,
                12, 15);
  door::PrintAt(ctx, "<Y/n>", kLightBlue, kBlack, 14, 38);
  std::string key = AskYesNo(ctx);
  // Enter is taken as yes, and is changed before the echo so that the screen shows the letter.
  if (key == "\r") key = "Y";
  door::PrintAt(ctx, "   " + key, kLightMagenta, kBlack, 14, 44);
  if (door::UpperAscii(key) != "Y") SayGoodbye(ctx, leave);

  const door::WallTime now = ctx.clock.Now();
  const int daysInMonth = door::DaysInMonth(now.year, now.month);
  const Calendar calendar = BuildCalendar(PlayerLine, turnsPerDay, now.day, daysInMonth);
  DrawCalendar(ctx, calendar);
  if (calendar.choosable == 0) {
    door::PrintAt(ctx, "You have no make-up days available.", kCyan, kBlack, 20, 22);
    door::PrintAt(ctx, "    Please call again tomorrow.", kCyan, kBlack, 21, 22);
    door::Pause(ctx, 3);
    LeaveThrough(leave);
  }

  for (;;) {
    door::PrintAt(ctx, std::string(55, ' '), kCyan, kBlack, 20, 10);
    door::PrintAt(ctx, "Do you want to make up a day?  Y/N?  ", kLightGreen, kBlack, 20, 13);
    door::PrintAt(ctx, "You may also play ahead up to three days.", kLightGreen, kBlack, 21, 20);
    // N alone refuses here; Enter goes on like Y.
    if (door::UpperAscii(AskYesNo(ctx)) == "N") SayGoodbye(ctx, leave);
    door::PrintAt(ctx, " Y", kLightMagenta, kBlack, 20, 50);

    ctx.EditText = "  Which day?  ";
    ctx.ValidKeys = kDigitKeys;
    door::InputLine(ctx, 20, 53, kLightMagenta, kBlack, kLightGreen, kBlack, 2);
    ctx.ValidKeys = door::DefaultValidKeys();
    const int chosen = door::TextNumber(ctx.EditText);
    // The range is tested before the lookup because the number indexes the vector; an empty answer
    // reads as 0 and is turned down here.
    if (chosen >= 1 && chosen <= daysInMonth) {
      const DayState state = calendar.days[static_cast<size_t>(chosen) - 1];
      if (state == DayState::Open || state == DayState::Partial) {
        // Two digits replace two characters (day 7 is stored as 07), so the flags behind them keep
        // their places. The scoreboard takes its first viewed day from the same spot.
        StatusFlags.replace(6, 2, TwoDigits(chosen));
        ComputeTurnsLeft(TurnsPerDay, StatusFlags, PlayerLine);
        return;
      }
    }
    door::PrintAt(ctx, std::string(57, ' '), kMagenta, kBlack, 20, 25);
    door::PrintAt(ctx, std::string(58, ' '), kMagenta, kBlack, 21, 15);
    door::PrintAt(ctx, "               That day is not available..                ", kLightMagenta,
                  kBlack, 20, 11);
    door::Pause(ctx, 2);
  }
}

}  // namespace standings

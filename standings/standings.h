// Standings: the player file operations of a call, turns per day, the monthly reset,
// make-up and play-ahead days, the scoreboard and the bulletin. The call-wide values
// belong to the game core and are passed in by reference.
#pragma once

#include <functional>
#include <string>

namespace door {
class DoorContext;
}

namespace standings {

// The game's farewell: ends the program (it never returns).
using Farewell = std::function<void()>;
// The game's way out of a call under way: the scoreboard (with the bulletin when the call
// recorded a hand), then the farewell. It never returns.
using Leave = std::function<void()>;

// Creates the player file when missing; runs the monthly reset when its month code is
// not the current one (decided and written under the file's exclusive lock).
void CheckPlayerFile(door::DoorContext& ctx, std::string& StatusFlags, std::string& MonthTop);
// Checks the file, then loads the caller's record (appending a new one when there is
// none) and fills StatusFlags positions 1-4. A caller beyond the 50th of a month sees a
// short message and leaves through `farewell`; the file is not changed.
void FindPlayer(door::DoorContext& ctx, std::string& StatusFlags, std::string& PlayerLine,
                std::string& MonthTop, const Farewell& farewell);
// Turns left for the day in positions 7-8 into position 6 (clamped to 0..9).
void ComputeTurnsLeft(const std::string& TurnsPerDay, std::string& StatusFlags,
                      const std::string& PlayerLine);
// Best day total of the day being played over all records ("   0"/"NONE YET" when none).
void FindTodaysHigh(door::DoorContext& ctx, std::string& TodaysHigh, std::string& TodaysHighName,
                    const std::string& StatusFlags);
// Sets DayTotal from the record and prints the status values of the play screen.
void ShowPlayerStatus(door::DoorContext& ctx, const std::string& StatusFlags,
                      const std::string& TodaysHigh, const std::string& TodaysHighName,
                      const std::string& PlayerLine, const std::string& TurnsPerDay,
                      std::string& DayTotal);
// Adds the hand to the day, counts the turn (a hand that scores 0 does not use one),
// shows the new DayTotal at row 8, column 19, and rewrites the caller's day slot in the
// file under the exclusive lock. When the caller's record is gone (another node reset
// the file) the file is left alone.
void RecordHand(door::DoorContext& ctx, std::string& StatusFlags, const std::string& TurnsPerDay,
                std::string& DayTotal, std::string& HandScore, std::string& PlayerLine);
// The make-up and play-ahead days: returns with the chosen day in StatusFlags 7-8 and
// position 6 recomputed, or says goodbye and ends through `leave` (the game's scoreboard
// and farewell).
void OfferMakeUpDays(door::DoorContext& ctx, std::string& StatusFlags, std::string& PlayerLine,
                     const std::string& TurnsPerDay, const Leave& leave);
// The monthly standings, twelve ranks a page, the X key for another day; sets MonthTop;
// writes the bulletin TAVI-ON.ANS when the flag letter (position 10) is "F" or "Q".
void ShowScoreboard(door::DoorContext& ctx, const std::string& StatusFlags, std::string& MonthTop);
// Clears the screen to blue and draws the ten heading rows.
void DrawScoreboardHeadings(door::DoorContext& ctx);
// True when TAVIPLAY.DAT exists in the working directory.
bool PlayerFileExists();
// The turns-per-day setting read as a number. The hands digit of a day slot and the
// turns-left position are single digits, so a setting outside 1-9 is a fatal error
// (number 5) whose log record names the setting in its EditText line.
int TurnsPerDayValue(door::DoorContext& ctx, const std::string& TurnsPerDay);

}  // namespace standings

// The calendar of make-up and play-ahead days, as a pure function of the caller's record.
#pragma once

#include <string>
#include <vector>

namespace standings {

enum class DayState { Completed, Open, Partial, Unavailable };

struct Calendar {
  std::vector<DayState> days;  // days[0] is day 1; one entry per day of the month
  int choosable = 0;           // open and partial days
};

// Days up to today + 3 are open (no hand), partial (some but fewer than turnsPerDay
// hands) or completed; later days are unavailable. Earlier days count as make-up days.
Calendar BuildCalendar(const std::string& PlayerLine, int turnsPerDay, int today, int daysInMonth);
// The 8-character cell of a day: a colour code, two blanks, the state letter, a blank.
const std::string& CellText(DayState state);

}  // namespace standings

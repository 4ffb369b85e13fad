// The plain state of the sysop's status rows 24 and 25: the tick's counters, the hints
// and what the last tick left to be drawn.
#pragma once

#include <string>
#include <vector>

namespace door {

struct StatusState {
  static constexpr int kTickPeriod = 3;  // seconds between ticks
  int secondsCounter = 0;                // seconds counted towards the next minute
  int captionCounter = 0;                // which caption row 25 shows (1..4)
  bool hintShown = false;
  std::string notice;              // a warning of the call's limits, which holds the hint area
  std::vector<std::string> hints;  // at most 100 lines of StatHint.txt
  int hintIndex = 1;               // the hint shown last

  // What the last tick changed and the next drawing of the rows puts on the screen.
  // The time left is the one the tick counted, even when a sysop key changes it before
  // the rows are drawn (the next tick shows that).
  struct Due {
    bool rows = false;
    std::string timeLeftText;
  } due;
};

}  // namespace door

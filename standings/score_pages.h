// The month's standings for the board's web site, written beside the bulletin whenever it
// is: TAVI-ON.JSON (the month, the highs of the header, and every player the scoreboard
// ranks with the numbers it shows, in its order) and TAVI-ON.HTM (the same as a page).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standings/scoreboard.h"

namespace standings {

inline constexpr const char* kScoreJsonName = "TAVI-ON.JSON";
inline constexpr const char* kScorePageName = "TAVI-ON.HTM";

// The standings of one moment: the player file's header, every record's standing, the
// ranking (indices into `standings`), and when it was taken (seconds since 1970, UTC).
struct RankedStandings {
  const std::string& header;
  const std::vector<Standing>& standings;
  const std::vector<size_t>& order;
  int64_t utcSeconds;
};

std::string ScoreJson(const RankedStandings& ranked);
std::string ScorePage(const RankedStandings& ranked);

}  // namespace standings

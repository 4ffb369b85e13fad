// The player file's month: its creation, and the reset at the first call of a new month.
#pragma once

#include <string>

#include "standings/player_file.h"

namespace door {
class DoorContext;
}

namespace standings {

// The header of the month `monthCode` after the month of `file` ends: last month's high
// is the rank-1 player of `file` ("nobody" and "     0" when nobody ranked), and the
// all-time high changes only when that score is strictly greater.
std::string NewMonthHeader(const PlayerFile& file, const std::string& monthCode);
// The locked step of the reset: under the exclusive lock, from a fresh read, a file that
// does not yet belong to `monthCode` is cut back to its new header. Returns false, and
// changes nothing, when the file already belongs to `monthCode` (another node reset it).
bool ResetPlayerFileForMonth(door::DoorContext& ctx, const std::string& monthCode);

}  // namespace standings

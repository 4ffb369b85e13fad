// Creating the player file and cutting it back at the first call of a new month.
#include "standings/monthly_reset.h"

#include "door/core/colours.h"
#include "door/files/file_ops.h"
#include "door/ports/clock.h"
#include "door/runtime/context.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "standings/bulletin.h"
#include "standings/score_pages.h"
#include "standings/scoreboard.h"
#include "standings/standings.h"

namespace standings {
namespace {

using door::kBlack;
using door::kGreen;

// The first call of a new month. The screens show `snapshot` (the old month); the reset
// itself is decided and written in one short locked step from a fresh read, so a node
// that lost the race changes nothing, and a caller who leaves during the screens leaves
// the file untouched.
void MonthlyReset(door::DoorContext& ctx, std::string& StatusFlags, std::string& MonthTop,
                  const PlayerFile& snapshot, const std::string& monthCode) {
  door::ClearScreen(ctx, kBlack);
  door::PrintAt(ctx, "Performing Maintenance", kGreen, kBlack, 8, 29);
  door::Pause(ctx, 1);
  ShowScoreboardOf(ctx, StatusFlags, MonthTop, snapshot);
  ResetPlayerFileForMonth(ctx, monthCode);
  ShowScoreboard(ctx, StatusFlags, MonthTop);
}

}  // namespace

std::string NewMonthHeader(const PlayerFile& file, const std::string& monthCode) {
  // The ranking does not depend on the viewed day; 0 views none.
  const std::string top = MonthTopOf(ComputeStandings(file.records, 0, 0));
  std::string name = top.substr(0, kNameLength);
  const std::string score = top.substr(kNameLength, 6);
  if (WideNumber(score) == 0) name = "nobody";
  const HeaderFields old = SplitHeader(file.header);
  std::string allTimeName = old.allTimeName;
  std::string allTimeScore = old.allTimeScore;
  if (WideNumber(old.allTimeScore) < WideNumber(score)) {  // strictly greater replaces
    allTimeName = name;
    allTimeScore = score;
  }
  return BuildHeader(monthCode, name, score, allTimeName, allTimeScore);
}

bool ResetPlayerFileForMonth(door::DoorContext& ctx, const std::string& monthCode) {
  bool reset = false;
  UpdatePlayerFile(ctx, [&](PlayerFile& file) {
    reset = Columns(file.header, 1, 4) != monthCode;
    if (!reset) return false;
    file.header = NewMonthHeader(file, monthCode);
    file.records.clear();
    return true;
  });
  return reset;
}

void CheckPlayerFile(door::DoorContext& ctx, std::string& StatusFlags, std::string& MonthTop) {
  const std::string monthCode = MonthCode(ctx.clock.Now());
  // Once a call, with no lock held: the rewrites of a call never read the directory.
  door::RemoveStaleTemporaries(
      {kPlayerFileName, kBulletinFileName, kScorePageName, kScoreJsonName});
  CreatePlayerFileIfMissing(ctx, monthCode);
  const PlayerFile file = ReadPlayerFile(ctx);
  if (Columns(file.header, 1, 4) == monthCode) return;
  MonthlyReset(ctx, StatusFlags, MonthTop, file, monthCode);
}

}  // namespace standings

// The player file TAVIPLAY.DAT: its layout functions on any bytes, and a whole call of
// the game over it (finding the caller, the monthly reset, today's high, the status
// values, hands, recording them, the make-up days, the scoreboard and the bulletin).
//
// Input: the month and day of the call, the turns per day (top bit: an empty section
// means a file of 0 bytes), the random seed, then three
// sections: the caller's name as the drop file gives it, the player file (empty: there
// is none yet), and the caller's keys, one per key wait (bytes F1-F4 are the sysop's
// keys, F0 lets 70 seconds pass). The caller hangs up after the last key.
// Properties: the call ends through the farewell (status 0) and never waits for ever;
// only an existing but empty file raises (62, "Input past end."), and a file beyond what
// the file may hold (more than 51 lines, or a line longer than 275 characters) is a
// damaged file: the layout's reader raises 9 on it, the call raises nothing else, and the
// file is left byte for byte as it was (never reset, never cut back); the caller receives
// nothing but the door's own cursor, colour, clear and music sequences and text, whatever
// the names in the file or the drop file hold; the bulletin holds no control byte but
// its own sequences and line ends; the web page holds no markup but its own (every "<"
// opens one of its tags, every "&" one of its references) and the JSON no control byte
// but its line ends; a file the door wrote holds at most 51 lines of at
// most 275 characters and never holds the caller twice; the standings computed from any
// records rank only players with a month total and a net score above 0, each once.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "door/core/dropfile.h"
#include "door/core/util.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/startup.h"
#include "fuzz/fuzz_support.h"
#include "game/game.h"
#include "standings/bulletin.h"
#include "standings/player_file.h"
#include "standings/score_pages.h"
#include "standings/scoreboard.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;
using door::testing::ScriptedWaiter;

// The web page of any names: each "<" opens one of the page's own tags, each "&" one of
// the references its escaping writes; and the JSON: no control byte but a line end.
void CheckPagesAreClean(const std::string& page, const std::string& json) {
  static const std::set<std::string> kTags = {
      "!DOCTYPE", "html", "head",  "meta",  "title", "style", "body", "main", "h1", "dl",  "div",
      "dt",       "dd",   "table", "thead", "tbody", "tr",    "th",   "td",   "p",  "time"};
  static const std::set<std::string> kReferences = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    size_t name = at + 1 + (page.compare(at + 1, 1, "/") == 0 ? 1 : 0);
    const size_t end = page.find_first_of(" >", name);
    fuzz::Check(end != std::string::npos && kTags.count(page.substr(name, end - name)) != 0,
                "markup in the page that is not its own: " + page.substr(at, 20));
  }
  for (size_t at = page.find('&'); at != std::string::npos; at = page.find('&', at + 1)) {
    const size_t end = page.find(';', at);
    fuzz::Check(end != std::string::npos && kReferences.count(page.substr(at, end - at + 1)) != 0,
                "a bare & in the page: " + page.substr(at, 12));
  }
  for (const char c : json) {
    fuzz::Check(static_cast<unsigned char>(c) >= 0x20 || c == '\n', "a control byte in the JSON");
  }
}

// The standings of any records: ranking, rows, the bulletin and the web pages built from
// them.
void CheckStandings(const standings::PlayerFile& file, int today, int viewedDay) {
  const std::vector<standings::Standing> all =
      standings::ComputeStandings(file.records, today, viewedDay);
  fuzz::Check(all.size() == file.records.size(), "a standing per record");
  const std::vector<size_t> order = standings::RankingOrder(all);
  std::set<size_t> placed;
  std::vector<std::string> rows;
  for (size_t rank = 0; rank < order.size(); ++rank) {
    const size_t index = order[rank];
    fuzz::Check(index < all.size() && placed.insert(index).second, "a player ranked twice");
    const standings::Standing& standing = all[index];
    fuzz::Check(standing.net > 0 && standing.monthTotal != 0, "a player ranked without scores");
    fuzz::Check(rank == 0 || all[order[rank - 1]].net >= standing.net, "ranks out of order");
    const std::string row = standings::ScoreRow(static_cast<int>(rank) + 1, standing, true);
    fuzz::Check(row.size() == 77, "a score row of " + std::to_string(row.size()) + " characters");
    if (rows.size() < standings::kBulletinRows) rows.push_back(row);
  }
  const std::string monthTop = standings::MonthTopOf(all);
  fuzz::Check(monthTop.size() == 26, "MonthTop is not 26 characters");
  fuzz::CheckBulletinIsClean(standings::BulletinText(file.header, rows));
  const standings::RankedStandings ranked{file.header, all, order, 0};
  CheckPagesAreClean(standings::ScorePage(ranked), standings::ScoreJson(ranked));
}

// Whether the file's bytes go beyond what it may hold: more than 51 lines, or a line
// longer than 275 characters (CR LF or LF ends a line, the CR before it goes, and so does
// a CR that ends the text).
bool BeyondTheBounds(const std::string& bytes) {
  const std::vector<std::string> lines = fuzz::SplitLines(bytes);
  if (lines.size() > static_cast<size_t>(standings::kMostLines)) return true;
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.size() > standings::kLongestPlayerLine;
  });
}

void AddKeys(Scenario& scenario, std::string_view keys) {
  int64_t delay = 0;
  for (const char c : keys) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0xF0) {
      delay += 70'000;
      continue;
    }
    if (byte >= 0xF1 && byte <= 0xF4) {
      scenario.waiter.Add(
          {ScriptedWaiter::Target::Sysop, {'\0', static_cast<char>(';' + byte - 0xF1)}, delay});
    } else {
      scenario.waiter.Add({ScriptedWaiter::Target::Caller, std::string(1, c), delay});
    }
    delay = 0;
  }
  scenario.CallerHangsUp(delay);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("player_file", [&] {
    fuzz::InputReader input(data, size);
    const int month = 1 + input.Byte() % 12;
    const int day = std::min(1 + input.Byte() % 31, door::DaysInMonth(2026, month));
    const uint8_t turnsByte = input.Byte();
    const int turns = 1 + (turnsByte & 0x7f) % 9;
    const bool emptyFile = (turnsByte & 0x80) != 0;  // with an empty section: a file of 0 bytes
    const uint8_t seed = input.Byte();
    const std::string name(input.Section());
    const std::string file(input.Section());
    const std::string_view keys = input.Rest();

    const bool damaged = BeyondTheBounds(file);
    if (!file.empty()) {
      try {
        const standings::PlayerFile parsed = standings::ParsePlayerFile(file);
        fuzz::Check(!damaged, "a damaged file was read");
        CheckStandings(parsed, day, 1 + seed % 33);
      } catch (const door::DoorError& error) {
        fuzz::Check(damaged && error.Number() == 9, "reading the file raised " +
                                                        std::to_string(error.Number()) + " (" +
                                                        error.EditText() + ")");
      }
    }

    Scenario scenario(door::WallTime{2026, month, day, 21, 30, 0, 0});
    if (!file.empty() || emptyFile) scenario.dir.Write(standings::kPlayerFileName, file);
    AddKeys(scenario, keys);
    game::GameHooks hooks;
    hooks.doorStartup = [&](door::DoorContext& ctx) {
      ctx.UserName = door::CallerNameField(name);
      ctx.TimeLeft = 45;
      return door::DoorConfig{{"0", "", "", "", "", "0", "DOOR.SYS", std::to_string(turns)}};
    };
    hooks.seed = seed;
    door::CommandLine commandLine;
    commandLine.configPath = "tavi.cfg";
    int status = -1;
    try {
      status = door::testing::RunUntilEnd([&] { game::RunGame(scenario.ctx, commandLine, hooks); });
    } catch (const door::DoorError& error) {
      const bool expected =
          (error.Number() == 62 && emptyFile && file.empty()) || (error.Number() == 9 && damaged);
      fuzz::Check(expected, "the call raised error " + std::to_string(error.Number()) + " (" +
                                error.Detail() + ")");
      fuzz::Check(scenario.dir.Read(standings::kPlayerFileName) == file,
                  "the call changed the file before it raised");
      return;
    } catch (const door::testing::DoorHung&) {
      fuzz::Fail("the call waits for ever after the caller hung up");
    }
    fuzz::Check(status == 0, "the call ended with status " + std::to_string(status));

    fuzz::CheckOnlyDoorSequences(scenario.link->Sent(), "the caller's screen");
    if (scenario.dir.Exists(standings::kBulletinFileName)) {
      fuzz::CheckBulletinIsClean(scenario.dir.Read(standings::kBulletinFileName));
    }
    const std::string after = scenario.dir.Read(standings::kPlayerFileName);
    if (damaged) fuzz::Check(after == file, "a damaged file was written");
    if (!after.empty() && after != file) {
      fuzz::Check(!BeyondTheBounds(after), "the door wrote a file beyond its bounds");
      const standings::PlayerFile written = standings::ParsePlayerFile(after);
      const std::string key = standings::RecordName(scenario.ctx.UserName);
      size_t mine = 0;
      size_t mineBefore = 0;
      for (const std::string& record : written.records) {
        mine += standings::RecordName(standings::Columns(record, 1, 20)) == key ? 1 : 0;
      }
      if (!file.empty()) {
        for (const std::string& record : standings::ParsePlayerFile(file).records) {
          mineBefore += standings::RecordName(standings::Columns(record, 1, 20)) == key ? 1 : 0;
        }
      }
      fuzz::Check(mine <= std::max<size_t>(1, mineBefore), "the caller's record was added twice");
    }
  });
  return 0;
}

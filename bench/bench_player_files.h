// Player files for the benchmarks: records whose 31 day slots are all played, so every
// scoreboard, daily-high and lookup path does its full work.
#pragma once

#include <string>
#include <vector>

#include "door/core/util.h"
#include "standings/player_file.h"

namespace bench {

// The 20-character name of the benchmark's player `index` (1-based).
inline std::string PlayerName(int index) {
  return door::LeftJustify("PLAYER " + std::to_string(index), standings::kNameLength);
}

// A record with three hands and a total of 50..949 on each of the 31 days. The totals
// differ from player to player and from day to day, so daily highs are spread out.
inline std::string FullRecord(int index) {
  std::string record = standings::NewRecord(PlayerName(index));
  for (int day = 1; day <= standings::kDaySlots; ++day) {
    const int total = 50 + (index * 37 + day * 11) % 900;
    record =
        standings::ReplaceDaySlot(record, day, "3", door::RightJustify(std::to_string(total), 4));
  }
  return record;
}

// A file of `month` ("MMYY") with the records of players 1..count.
inline standings::PlayerFile FullPlayerFile(const std::string& monthCode, int count) {
  standings::PlayerFile file;
  file.header = standings::DefaultHeader(monthCode);
  for (int index = 1; index <= count; ++index) file.records.push_back(FullRecord(index));
  return file;
}

}  // namespace bench

// Small fixtures shared by the standings tests: records with chosen day slots, player
// files written into the scenario's directory, and a farewell that ends the call.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "door/core/util.h"
#include "door/runtime/errors.h"
#include "standings/player_file.h"
#include "testing/harness.h"

namespace standings::testing {

// A record whose listed days hold (hands, total).
struct Slot {
  int day;
  int hands;
  int total;
};
inline std::string RecordWith(const std::string& name, std::initializer_list<Slot> slots) {
  std::string record = NewRecord(door::LeftJustify(name, kNameLength));
  for (const Slot& slot : slots) {
    record = ReplaceDaySlot(record, slot.day, std::to_string(slot.hands),
                            door::RightJustify(std::to_string(slot.total), 4));
  }
  return record;
}

inline void WritePlayerFile(const door::testing::Scenario& scenario, const std::string& header,
                            const std::vector<std::string>& records) {
  scenario.dir.Write(kPlayerFileName, FormatPlayerFile(PlayerFile{header, records}));
}

inline std::vector<std::string> FileLines(const door::testing::Scenario& scenario,
                                          const std::string& name = kPlayerFileName) {
  const std::string bytes = scenario.dir.Read(name);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The game's farewell ends the program; the tests count that it was reached.
struct FarewellProbe {
  int calls = 0;
  std::function<void()> Get() {
    return [this] {
      ++calls;
      throw door::ProgramEnd{0};
    };
  }
};

}  // namespace standings::testing

// Kept outputs for the game's tests: a screen dump a person can read (each row as UTF-8,
// then its colours as foreground and background digits) and the comparison of a text
// with a file under tests/game/golden/. Rewrite the files after a deliberate change with
//   TAVI_UPDATE_GOLDEN=1 build/game_tests
// and review the difference before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "door/core/screen_image.h"
#include "screens/cp437_text.h"

namespace game::testing {

inline std::string GoldenPath(const std::string& name) {
  return std::string(TAVI_SOURCE_DIR) + "/tests/game/golden/" + name;
}

// Rows `first` to `last`: the text as UTF-8 between bars, then a line of colour pairs
// (foreground and background as one hex digit each).
inline std::string ScreenDump(const door::ScreenImage& screen, int first = 1,
                              int last = door::ScreenImage::kRows) {
  std::string dump;
  for (int row = first; row <= last; ++row) {
    std::string text;
    std::string colours;
    for (int col = 1; col <= door::ScreenImage::kCols; ++col) {
      const door::Cell& cell = screen.At(row, col);
      text += static_cast<char>(cell.ch);
      colours += "0123456789ABCDEF"[cell.fg & 15];
      colours += "0123456789ABCDEF"[cell.bg & 15];
    }
    dump += "|" + screens::Utf8FromCp437(text) + "|\n" + colours + "\n";
  }
  return dump;
}

// Compares `text` with the kept file line by line, so a failure names the first line
// that differs; with TAVI_UPDATE_GOLDEN set it rewrites the file and skips.
inline void ExpectGolden(const std::string& text, const std::string& name) {
  const std::string path = GoldenPath(name);
  if (std::getenv("TAVI_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    GTEST_SKIP() << "rewritten: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no kept file at " << path;
  std::stringstream kept;
  kept << in.rdbuf();
  std::istringstream want(kept.str());
  std::istringstream got(text);
  std::string wantLine;
  std::string gotLine;
  for (int line = 1;; ++line) {
    const bool moreWant = static_cast<bool>(std::getline(want, wantLine));
    const bool moreGot = static_cast<bool>(std::getline(got, gotLine));
    if (!moreWant && !moreGot) break;
    ASSERT_EQ(moreGot, moreWant) << "one side ends early at line " << line << " of " << path;
    ASSERT_EQ(gotLine, wantLine) << "first difference at line " << line << " of " << path;
  }
}

}  // namespace game::testing

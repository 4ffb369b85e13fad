// The comparison the one-step printing tests share: two scenarios' local screens, cell
// for cell, with the cursor and the colours in force.
#pragma once

#include <gtest/gtest.h>

#include "testing/harness.h"

namespace door {

inline void ExpectSameScreens(const testing::Scenario& a, const testing::Scenario& b) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(a.CellAt(row, col), b.CellAt(row, col)) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(a.ctx.screen.CursorRow(), b.ctx.screen.CursorRow());
  EXPECT_EQ(a.ctx.screen.CursorCol(), b.ctx.screen.CursorCol());
  EXPECT_EQ(a.ctx.screen.CurrentFg(), b.ctx.screen.CurrentFg());
  EXPECT_EQ(a.ctx.screen.CurrentBg(), b.ctx.screen.CurrentBg());
}

}  // namespace door

/*
 * Keeps the door's picture in memory as a grid of character cells with their colours, together
 * with the cursor, the current colours and a version counter. Write clips text to the grid and
 * Clear refills it; both raise the version even when the cells end up the same. SetCursor raises
 * it only when the cursor really moves, so one Write may add two.
 */
#include "door/screen_image.h"

#include <algorithm>

namespace door {
namespace {

bool InScreen(int row, int col) {
  return row >= 1 && row <= ScreenImage::kRows && col >= 1 && col <= ScreenImage::kCols;
}

size_t CellIndex(int row, int col) {
  // Callers must have checked the position: row 1, column 0 would give -1, which becomes a huge
  // index.
  return static_cast<size_t>((row - 1) * ScreenImage::kCols + (col - 1));
}

const Cell kOutsideCell{};

}  // namespace

ScreenImage::ScreenImage() = default;

const Cell& ScreenImage::At(int row, int col) const {
  return InScreen(row, col) ? cells_[CellIndex(row, col)] : kOutsideCell;
}

void ScreenImage::Write(int row, int col, std::string_view text, int fg, int bg) {
  currentFg_ = fg;
  currentBg_ = bg;
  // 64-bit column arithmetic: a start near the int limits must not overflow.
  const int64_t start = col;
  const int64_t end = start + static_cast<int64_t>(text.size());  // one past the last
  if (row >= 1 && row <= kRows) {
    const int64_t first = std::max<int64_t>(start, 1);
    // "HELLO" at column -1 has start -1 and end 4, so first is 1 and last is 3: two characters are
    // skipped and "LLO" lands in columns 1 to 3.
    const int64_t last = std::min<int64_t>(end - 1, kCols);
    if (first <= last) {
      Cell* cell = &cells_[CellIndex(row, static_cast<int>(first))];
      const char* from = text.data() + (first - start);
      const auto fgByte = static_cast<uint8_t>(fg);
      const auto bgByte = static_cast<uint8_t>(bg);
      for (int64_t n = last - first + 1; n > 0; --n, ++cell, ++from) {
        *cell = Cell{static_cast<uint8_t>(*from), fgByte, bgByte};
      }
    }
  }
  // The cursor moves even when nothing was visible, and it stops at the last column instead of
  // wrapping to the next row.
  SetCursor(row, static_cast<int>(std::clamp<int64_t>(end, 1, kCols)));
  ++version_;
}

void ScreenImage::Clear(int fg, int bg) {
  currentFg_ = fg;
  currentBg_ = bg;
  cells_.fill(Cell{' ', static_cast<uint8_t>(fg), static_cast<uint8_t>(bg)});
  cursorRow_ = 1;
  cursorCol_ = 1;
  ++version_;
}

void ScreenImage::SetCursor(int row, int col) {
  const int newRow = std::clamp(row, 1, kRows);
  const int newCol = std::clamp(col, 1, kCols);
  if (newRow != cursorRow_ || newCol != cursorCol_) {
    cursorRow_ = newRow;
    cursorCol_ = newCol;
    ++version_;
  }
}

}  // namespace door

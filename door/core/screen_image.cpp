/*
 * Holds the out-of-line part of the screen's work: three parallel byte planes share one cell
 * index, so a cell is read from, or written to, the same position in each. Writes, clears and run
 * copies also move the cursor, set the current colours and raise the version, which a reader
 * compares with the one it last saw.
 */
#include "door/core/screen_image.h"

#include <algorithm>
#include <cstring>

namespace door {
namespace {

bool InScreen(int row, int col) {
  return row >= 1 && row <= ScreenImage::kRows && col >= 1 && col <= ScreenImage::kCols;
}

// Both arguments must already be on the screen: a row or column below 1 could go negative and wrap
// to a huge size_t.
size_t CellIndex(int row, int col) {
  return static_cast<size_t>((row - 1) * ScreenImage::kCols + (col - 1));
}

}  // namespace

// The planes have no initialisers in the class, so their bytes are indeterminate until filled
// here.
ScreenImage::ScreenImage() {
  const Cell blank{};
  chars_.fill(blank.ch);
  fgs_.fill(blank.fg);
  bgs_.fill(blank.bg);
}

Cell ScreenImage::At(int row, int col) const {
  if (!InScreen(row, col)) return Cell{};
  const size_t at = CellIndex(row, col);
  return Cell{chars_[at], fgs_[at], bgs_[at]};
}

void ScreenImage::WriteClipped(int row, int col, std::string_view text, int fg, int bg) {
  currentFg_ = fg;
  currentBg_ = bg;
  // 64-bit column arithmetic: a start near the int limits must not overflow.
  const int64_t start = col;
  const int64_t end = start + static_cast<int64_t>(text.size());  // one past the last
  if (row >= 1 && row <= kRows) {
    // Text starting left of the screen loses its head: "HELLO" at column -2 gives start -2, end 3,
    // first 1, last 2, so "LO" lands in columns 1 and 2. Empty text makes last less than first and
    // copies nothing.
    const int64_t first = std::max<int64_t>(start, 1);
    const int64_t last = std::min<int64_t>(end - 1, kCols);
    if (first <= last) {
      const size_t at = CellIndex(row, static_cast<int>(first));
      const auto count = static_cast<size_t>(last - first + 1);
      std::memcpy(&chars_[at], text.data() + (first - start), count);
      std::memset(&fgs_[at], static_cast<uint8_t>(fg), count);
      std::memset(&bgs_[at], static_cast<uint8_t>(bg), count);
    }
  }
  // Runs even when no cell was written, so a row outside the screen still moves the cursor to the
  // nearest edge.
  SetCursor(row, static_cast<int>(std::clamp<int64_t>(end, 1, kCols)));
  ++version_;
}

void ScreenImage::Clear(int fg, int bg) {
  currentFg_ = fg;
  currentBg_ = bg;
  chars_.fill(' ');
  fgs_.fill(static_cast<uint8_t>(fg));
  bgs_.fill(static_cast<uint8_t>(bg));
  cursorRow_ = 1;
  cursorCol_ = 1;
  ++version_;
}

void ScreenImage::CopyCells(const ScreenImage& picture, std::span<const CellRun> runs) {
  for (const CellRun& run : runs) {
    // The three planes of a run alike: the size decided once for the three copies.
    const size_t at = run.at;
    const size_t n = run.count;
    const auto copy = [&](size_t first, size_t second) {
      std::memcpy(&chars_[at], &picture.chars_[at], first);
      std::memcpy(&chars_[at + n - second], &picture.chars_[at + n - second], second);
      std::memcpy(&fgs_[at], &picture.fgs_[at], first);
      std::memcpy(&fgs_[at + n - second], &picture.fgs_[at + n - second], second);
      std::memcpy(&bgs_[at], &picture.bgs_[at], first);
      std::memcpy(&bgs_[at + n - second], &picture.bgs_[at + n - second], second);
    };
    // For n = 6 the copies cover bytes 0..3 and 2..5; the overlap gets the same values twice.
    if (n >= 4 && n <= 8) {
      copy(4, 4);  // two overlapping word moves each
    } else if (n >= 2 && n < 4) {
      copy(2, 2);
    } else {
      SmallCopy(&chars_[at], &picture.chars_[at], n);
      SmallCopy(&fgs_[at], &picture.fgs_[at], n);
      SmallCopy(&bgs_[at], &picture.bgs_[at], n);
    }
  }
  currentFg_ = picture.currentFg_;
  currentBg_ = picture.currentBg_;
  cursorRow_ = picture.cursorRow_;
  cursorCol_ = picture.cursorCol_;
  // Counts on from this image's own version; taking over the picture's could repeat a number
  // already drawn.
  ++version_;
}

void ScreenImage::SetCursor(int row, int col) {
  const int newRow = std::clamp(row, 1, kRows);
  const int newCol = std::clamp(col, 1, kCols);
  // Compared after clamping, so a request that ends at the present position leaves the version
  // alone.
  if (newRow != cursorRow_ || newCol != cursorCol_) {
    cursorRow_ = newRow;
    cursorCol_ = newCol;
    ++version_;
  }
}

}  // namespace door

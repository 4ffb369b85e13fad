// The local screen: an 80x25 image of cells, each one code page 437 byte with a
// foreground and a background colour. It is the authority for reading a cell back
// and knows neither ncurses nor ANSI.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "door/core/small_copy.h"

namespace door {

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  // 0..15
  uint8_t bg = 0;  // 0..7 (8..15 are kept as given; the console shows them as bg - 8)
  bool operator==(const Cell&) const = default;
};

// Consecutive cells in reading order: `count` cells from index `at` (row r, column c is
// index (r - 1) * 80 + c - 1), running on over the ends of rows.
struct CellRun {
  uint16_t at = 0;
  uint16_t count = 0;
};

class ScreenImage {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  ScreenImage();

  // Rows and columns count from 1. Out-of-range cells read as a blank and ignore writes.
  Cell At(int row, int col) const;
  // The character of a cell (a blank outside the screen).
  uint8_t CharAt(int row, int col) const {
    if (row < 1 || row > kRows || col < 1 || col > kCols) return ' ';
    return chars_[static_cast<size_t>((row - 1) * kCols + (col - 1))];
  }
  // The characters of `count` cells from (row, col) on, within one row; empty unless all
  // of them lie on the screen.
  std::string_view Chars(int row, int col, size_t count) const {
    if (static_cast<unsigned>(row) - 1 >= kRows || static_cast<unsigned>(col) - 1 >= kCols ||
        count > static_cast<size_t>(kCols + 1 - col)) {
      return {};
    }
    return {
        reinterpret_cast<const char*>(&chars_[static_cast<size_t>((row - 1) * kCols + col - 1)]),
        count};
  }
  // Writes text from (row, col) in the given colours; anything beyond column 80 (or
  // outside rows 1..25) is clipped, never wrapped. The colours become the current
  // colours. Leaves the cursor after the last character written (column 80 at most).
  [[gnu::always_inline]] void Write(int row, int col, std::string_view text, int fg, int bg) {
    const size_t length = text.size();
    if (static_cast<unsigned>(row) - 1 < kRows && static_cast<unsigned>(col) - 1 < kCols &&
        length <= static_cast<size_t>(kCols + 1 - col)) {
      // Most pieces lie on one row of the screen: nothing to clip (inline: every printed
      // piece comes here).
      currentFg_ = fg;
      currentBg_ = bg;
      const auto at = static_cast<size_t>((row - 1) * kCols + (col - 1));
      SmallCopy(&chars_[at], text.data(), length);
      SmallFill(&fgs_[at], static_cast<uint8_t>(fg), length);
      SmallFill(&bgs_[at], static_cast<uint8_t>(bg), length);
      cursorRow_ = row;
      cursorCol_ = col + static_cast<int>(length) < kCols ? col + static_cast<int>(length) : kCols;
      ++version_;
      return;
    }
    WriteClipped(row, col, text, fg, bg);
  }
  // Clears rows 1..25 to blanks on `bg`, keeping foreground `fg`; the pair becomes the
  // current colours and the cursor goes home.
  void Clear(int fg, int bg);
  // Copies the cells of `runs` from `picture` (three block copies a run) and takes its
  // cursor and current colours: when `runs` are the cells written on `picture` since it was
  // made, this image ends as if the same writes had been made on it. Runs must lie within
  // the 2,000 cells.
  void CopyCells(const ScreenImage& picture, std::span<const CellRun> runs);

  // The colours last set by Write or Clear (what a DOS screen would call "the colour").
  int CurrentFg() const { return currentFg_; }
  int CurrentBg() const { return currentBg_; }

  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  // Clamped to the screen.
  void SetCursor(int row, int col);

  // Bumped by every change; the local console redraws when it differs from what it drew.
  uint64_t Version() const { return version_; }

 private:
  // Write of a piece that does not lie within one row of the screen.
  void WriteClipped(int row, int col, std::string_view text, int fg, int bg);

  // One plane per part of a cell, so a piece of text is three block copies.
  static constexpr size_t kCells = static_cast<size_t>(kRows) * kCols;
  std::array<uint8_t, kCells> chars_;
  std::array<uint8_t, kCells> fgs_;
  std::array<uint8_t, kCells> bgs_;
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  int currentFg_ = 7;
  int currentBg_ = 0;
  uint64_t version_ = 0;
};

}  // namespace door

// What the door knows of the caller's terminal, in one place that every writer reads: what
// it is sent (character set, music, the compact stream), what it answered, its size when
// known, and what its screen shows after the bytes sent so far (the cursor, the colour in
// force, which cells hold what the screen image holds), with the cursor and colour the
// pieces still owe it. Plain values: the door context keeps one for the call, start-up
// fills in what it is sent and its size (door/runtime/caller_terminal.h), and the writes
// keep the rest (door/core/caller_stream.h). Anything sent that the door does not follow
// (music, a probe) must call Forget.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>

#include "door/core/caller_charset.h"
#include "door/core/screen_image.h"

namespace door {

struct CallerTerminal {
  // --- What it is sent (chosen at start-up).
  CallerCharset charset = CallerCharset::Cp437;
  bool music = true;     // ANSI music texts are sent
  bool compact = false;  // only the moves, colour changes and text that change something

  // --- What it answered (under /AUTO) and what that asks of the door.
  // A CTerm terminal (SyncTERM and its kin): it plays ANSI music, but ESC [ M only in its
  // music mode 2.
  bool cterm = false;
  bool ctermMusicModeSet = false;  // ESC [ = 2 M was sent; ESC [ = 1 M is owed at the end

  // --- Its size when known: what it answered under /AUTO, else what the drop file says
  // (BBSDEV.DRP).
  std::optional<int> columns;
  std::optional<int> rows;
  // Known to be exactly 80 columns wide: text that reaches column 80 goes on at the start
  // of the next row (the compact stream counts on it).
  bool WidthIsEighty() const { return columns == 80; }

  // --- Its screen after the bytes sent so far.
  bool cursorKnown = false;
  // Only on a screen known to be 80 columns wide: the last piece ended on column 80, so
  // the next character lands at (cursorRow, cursorCol), the start of the next row, but the
  // cursor itself is not known.
  bool wrapPending = false;
  int cursorRow = 0;
  int cursorCol = 0;
  bool colourKnown = false;
  int fg = 0;      // 0..15
  int ansiBg = 0;  // the ANSI background number the colour sequence carried
  // The cells (row-major, 80x25) that show what the screen image holds: all of them after
  // a clear, a compact piece's cells once it is sent.
  std::bitset<static_cast<size_t>(ScreenImage::kRows) * ScreenImage::kCols> cellsKnown;

  // --- What the pieces so far owe it: where they leave the cursor and which colour they
  // leave in force, while the bytes sent have not taken the terminal there (in the compact
  // stream, blanks left out at the end of a piece; in either stream, the cursor put back
  // after writes that are not the game's own). AppendOwed sends it: before every wait and
  // before anything unfollowed. A piece takes it over.
  bool cursorOwed = false;
  int owedRow = 0;
  int owedCol = 0;
  bool colourOwed = false;
  int owedFg = 0;
  int owedBg = 0;  // 0..15
  // Where the last piece left the cursor for the next character the door writes (the cell
  // after its text), in either stream: what a status row drawn in between puts back. Row 0
  // after a clear, which leaves the cursor where the terminal puts it.
  int pieceEndRow = 0;
  int pieceEndCol = 0;
  // The last piece ended on its row of the screen: its end is a place to put the cursor.
  bool PieceEndKnown() const {
    return pieceEndRow >= 1 && pieceEndRow <= ScreenImage::kRows && pieceEndCol >= 1 &&
           pieceEndCol <= ScreenImage::kCols;
  }

  std::string bytes;  // the piece being built; kept so its memory is reused

  // Nothing of its screen is known any more: cursor, colour and cells. What is owed stays
  // owed (it is where the pieces put the cursor, whatever happened since).
  void Forget() {
    cursorKnown = false;
    wrapPending = false;
    colourKnown = false;
    cellsKnown.reset();
  }
  // After a clear the caller's screen holds what the cleared image holds.
  void KnowClearedScreen() { cellsKnown.set(); }
  // Cells of the image that changed without the caller seeing it (text shown locally only).
  // With the rules of the cells, in door/core/caller_stream.cpp.
  void ForgetCells(int row, int col, size_t length);
};

}  // namespace door

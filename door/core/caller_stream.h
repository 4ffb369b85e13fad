// The bytes of one printed piece for the caller: its cursor move, its colour sequence and
// its text in the caller's character set, encoded straight onto the end of a buffer.
// In compact mode (/COMPACT) a cursor move or colour sequence that would change nothing
// on the caller's terminal is left out, and so is text written onto cells of the caller's
// screen that already show it (a blank on the same background: its foreground cannot be
// seen). What the caller's terminal is sent, its width and what its screen shows are read
// from, and kept in, the one CallerTerminal (door/core/caller_terminal.h). Pure: no link.
#pragma once

#include <string>
#include <string_view>

#include "door/core/caller_terminal.h"
#include "door/core/screen_image.h"

namespace door {

// Appends to `out` the bytes of a piece of `text` (code page 437) at (row, col) in fg on
// bg: ESC [ row ; col H, the colour sequence (markup.h AnsiColour) and the text in the
// terminal's character set. The default stream notes only where the piece leaves the
// cursor (NoteFullPiece). In compact mode it is AppendCompactPiece without the screen
// (nothing is left out for what the caller already sees).
void AppendPiece(CallerTerminal& terminal, int row, int col, int fg, int bg, std::string_view text,
                 std::string& out);

// What the default stream keeps of a piece it sent in full at (row, col): where it leaves
// the cursor for the next character (pieceEnd...). A cursor owed before it is taken over:
// AppendOwed sends the default stream's owed move only while the last piece's end is still
// where the move goes.
inline void NoteFullPiece(CallerTerminal& terminal, int row, int col, size_t length) {
  constexpr int kColumns = ScreenImage::kCols;
  terminal.pieceEndRow = row;
  // Column 0 for a piece that starts off the screen or is longer than a row: its end is no
  // place on it.
  terminal.pieceEndCol = col >= 1 && col <= kColumns && length <= static_cast<size_t>(kColumns)
                             ? col + static_cast<int>(length)
                             : 0;
}

// The compact stream's bytes for the same piece, `terminal` brought up to what it has
// afterwards. `before` is the screen image before the piece is written on it (null: the
// caller's cells are not known). A move to where the cursor already is and a colour
// already in force are left out; a move or colour change that is needed goes in its
// shortest form (a relative move, CR LF or backspace; only the colour parts that change;
// never a lone line feed, which a relay may turn into CR LF). Characters onto known cells
// of the caller's screen that already show them (the same character on the same
// background, and but for a blank in the same foreground) are left out where a move past
// them is shorter, and at the end of the piece (the cursor is then owed). The cursor
// is known after text that ends before column 80; after text up to column 80 only on a
// terminal known to be 80 columns wide (WidthIsEighty) is it known where the next
// character lands (the start of the next row). Neither the cursor nor any cell is known
// after a piece that does not fit on its row, and the colour neither after a code page 437
// text with a byte a terminal may act on (0-31, 127, 128-159; UTF-8 sends them as
// characters).
void AppendCompactPiece(CallerTerminal& terminal, const ScreenImage* before, int row, int col,
                        int fg, int bg, std::string_view text, std::string& out);

// Appends what the pieces owe the terminal (door/core/caller_terminal.h): the move to
// where they left the cursor and, in the compact stream, the colour they left in force.
// The compact stream sends the shortest move, the default one the absolute move, as it
// sends every move. Nothing when nothing is owed.
void AppendOwed(CallerTerminal& terminal, std::string& out);

}  // namespace door

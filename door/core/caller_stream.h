// The bytes of one printed piece for the caller: its cursor move, its colour sequence and
// its text in the caller's character set, encoded straight onto the end of a buffer.
// In compact mode (/COMPACT) a cursor move or colour sequence that would change nothing
// on the caller's terminal is left out, and so is text written onto cells of the caller's
// screen that already show it (a blank on the same background: its foreground cannot be
// seen); CallerStream remembers where the caller's cursor is, which colour is in force and
// which cells of the caller's screen hold what the screen image holds. Pure: no link.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "door/core/caller_charset.h"
#include "door/core/screen_image.h"

namespace door {

struct CallerStream {
  bool compact = false;  // only the moves, colour changes and text that change something
  // What the caller's terminal is known to have after the bytes sent so far. Anything
  // sent that the door does not follow (music, a probe) must call Forget.
  bool cursorKnown = false;
  // Only on a screen known to be 80 columns wide: the last piece ended on column 80, so
  // the next character lands at (row, col), the start of the next row, but the cursor
  // itself is not known.
  bool wrapPending = false;
  int row = 0;
  int col = 0;
  bool colourKnown = false;
  int fg = 0;      // 0..15
  int ansiBg = 0;  // the ANSI background number the colour sequence carried
  // Where the pieces so far leave the cursor and which colour they leave in force, while
  // the bytes sent have not taken the caller's terminal there (blanks left out at the end
  // of a piece). AppendOwed sends it: before every wait and before anything unfollowed.
  bool cursorOwed = false;
  int owedRow = 0;
  int owedCol = 0;
  bool colourOwed = false;
  int owedFg = 0;
  int owedBg = 0;  // 0..15
  // The cells of the caller's screen (row-major, 80x25) that show what the screen image
  // holds: all of them after a clear, a piece's cells once it is sent.
  std::bitset<static_cast<size_t>(ScreenImage::kRows) * ScreenImage::kCols> cellsKnown;
  std::string bytes;  // the piece being built; kept so its memory is reused

  // Nothing of the caller's terminal is known any more: cursor, colour and cells. What
  // is owed stays owed (it is where the pieces put the cursor, whatever happened since).
  void Forget() {
    cursorKnown = false;
    wrapPending = false;
    colourKnown = false;
    cellsKnown.reset();
  }
  // After a clear the caller's screen holds what the cleared image holds.
  void KnowClearedScreen() { cellsKnown.set(); }
  // Cells of the image that changed without the caller seeing it (text shown locally only).
  void ForgetCells(int row, int col, size_t length);
};

// Appends to `out` the bytes of a piece of `text` (code page 437) at (row, col) in fg on
// bg: ESC [ row ; col H, the colour sequence (markup.h AnsiColour) and the text for
// `charset`. The default stream keeps nothing in `stream`. In compact mode it is
// AppendCompactPiece without the screen (nothing is left out for what the caller already
// sees) on a screen of unknown width.
void AppendPiece(CallerStream& stream, CallerCharset charset, int row, int col, int fg, int bg,
                 std::string_view text, std::string& out);

// The compact stream's bytes for the same piece, `stream` brought up to what the caller's
// terminal has afterwards. `before` is the screen image before the piece is written on it
// (null: the caller's cells are not known). A move to where the cursor already is and a
// colour already in force are left out; a move or colour change that is needed goes in its
// shortest form (a relative move, CR LF or backspace; only the colour parts that change;
// never a lone line feed, which a relay may turn into CR LF). Characters onto known cells
// of the caller's screen that already show them (the same character on the same
// background, and but for a blank in the same foreground) are left out where a move past
// them is shorter, and at the end of the piece (the cursor is then owed). The cursor
// is known after text that ends before column 80; after text up to column 80 only on a
// screen known to be 80 columns wide (`widthIsEighty`) is it known where the next
// character lands (the start of the next row). Neither the cursor nor any cell is known
// after a piece that does not fit on its row, and the colour neither after a code page 437
// text with a byte a terminal may act on (0-31, 127, 128-159; UTF-8 sends them as
// characters).
void AppendCompactPiece(CallerStream& stream, CallerCharset charset, bool widthIsEighty,
                        const ScreenImage* before, int row, int col, int fg, int bg,
                        std::string_view text, std::string& out);

// Appends what the compact stream owes (door/core/caller_stream.h CallerStream): the move
// to where the pieces left the cursor and the colour they left in force. Nothing when
// nothing is owed.
void AppendOwed(CallerStream& stream, std::string& out);

}  // namespace door

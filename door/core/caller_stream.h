// The bytes of one printed piece for the caller: its cursor move, its colour sequence and
// its text in the caller's character set, encoded straight onto the end of a buffer.
// In compact mode (/COMPACT) a cursor move or colour sequence that would change nothing
// on the caller's terminal is left out; CallerStream remembers where the last piece left
// the caller's cursor and which colour is in force. Pure: no screen, no link.
#pragma once

#include <string>
#include <string_view>

#include "door/core/caller_charset.h"

namespace door {

struct CallerStream {
  bool compact = false;  // only the moves and colour changes that change something
  // What the caller's terminal is known to have after the last piece. Anything sent
  // that the door does not follow (a clear, music, a probe) must call Forget.
  bool cursorKnown = false;
  // The last piece ended on column 80: the next character lands at (row, col), the start
  // of the next row, but the cursor itself is not known.
  bool wrapPending = false;
  int row = 0;
  int col = 0;
  bool colourKnown = false;
  int fg = 0;         // 0..15
  int ansiBg = 0;     // the ANSI background number the colour sequence carried
  std::string bytes;  // the piece being built; kept so its memory is reused

  void Forget() {
    cursorKnown = false;
    wrapPending = false;
    colourKnown = false;
  }
};

// Appends to `out` the bytes of a piece of `text` (code page 437) at (row, col) in fg on
// bg: ESC [ row ; col H, the colour sequence (markup.h AnsiColour) and the text for
// `charset`. In compact mode `stream` is brought up to what the caller's terminal has
// afterwards (the default stream keeps nothing), and a move to where the cursor already is and a
// colour already in force are left out, and a move or colour change that is needed goes in its
// shortest form (a relative move, line feed or backspace; only the colour parts that change). The
// cursor is known after a piece that stays on one row of the 80x25 screen and ends
// before column 80; text up to column 80 leaves only where the next character lands;
// neither cursor nor colour is known after a code page 437 text with a byte a terminal
// may act on (0-31, 127, 128-159; UTF-8 sends them as characters).
void AppendPiece(CallerStream& stream, CallerCharset charset, int row, int col, int fg, int bg,
                 std::string_view text, std::string& out);

}  // namespace door

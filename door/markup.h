// The colour-code markup ("||" + foreground code + background code) and the ANSI bytes
// for a colour pair and a cursor position. Pure text: no screen, no caller.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// One piece of a markup text: the colours in force and the visible text. `marker` is
// true when the piece began with "||".
struct MarkupPiece {
  bool marker = false;
  int fg = 0;
  int bg = 0;
  std::string text;
};

// The most pieces one text is split into; text after the last of them is dropped.
inline constexpr size_t kMaxMarkupPieces = 29;
// A marker's code characters: the position in this table is the colour number.
inline constexpr std::string_view kColourCodes = "01234567ABCDEFGH";

// Splits a text into at most 29 pieces by the "||" markers; the colour codes come from
// "01234567ABCDEFGH" (a missing code character counts as colour 0). A code character
// not in the table raises error 5. `fg`/`bg` are the colours of a leading plain piece.
std::vector<MarkupPiece> SplitMarkup(std::string_view text, int fg, int bg);
// The visible length of a markup text (what the pieces print). Never raises: a bad
// code character still counts as a marker here.
int VisibleLength(std::string_view text);

// The ANSI sequence for a colour pair: ESC [ {0|1} ; 30+fg ; 40+bg m, with the text-mode
// colours 0..7 translated to ANSI order (blue/red and cyan/brown swap) and a bright
// foreground (8..15) sent as intensity 1 plus its base colour. A background of 8..15 is
// sent as its base colour (8 gives 40), as the local console shows it.
std::string AnsiColour(int fg, int bg);
// The ANSI background number 40..47 of a background 0..15 (8..15 as their base colour;
// 48-55 would be no base colour on a terminal of today).
int AnsiBackground(int colour);
// The ANSI base colour number of a text-mode colour 0..7 (any other number unchanged).
int AnsiNumber(int colour);
// ESC [ row ; col H
std::string AnsiCursor(int row, int col);

}  // namespace door

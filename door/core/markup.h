// The colour-code markup ("||" + foreground code + background code) and the ANSI bytes
// for a colour pair and a cursor position. Pure text: no screen, no caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/ansi_parts.h"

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

// The pieces of a markup text as views into it, for printing without copies.
// (No member initialisers: a MarkupViews is made for every printed text, and only its
// first `count` pieces are ever read.)
struct MarkupView {
  bool marker;
  int fg;
  int bg;
  std::string_view text;
};
struct MarkupViews {
  std::array<MarkupView, kMaxMarkupPieces> pieces;
  size_t count = 0;
};
// A marker's code characters: the position in this table is the colour number.
inline constexpr std::string_view kColourCodes = "01234567ABCDEFGH";

// Splits a text into at most 29 pieces by the "||" markers; the colour codes come from
// "01234567ABCDEFGH" (a missing code character counts as colour 0). A code character
// not in the table raises error 5. `fg`/`bg` are the colours of a leading plain piece.
std::vector<MarkupPiece> SplitMarkup(std::string_view text, int fg, int bg);
// The same pieces as views into `text` (which must outlive them).
void SplitMarkupViews(std::string_view text, int fg, int bg, MarkupViews& views);
// Raises error 5 for a colour pair that is not both 0..15 (the check's slow side).
[[noreturn]] void RaiseBadColourPair(int fg, int bg);
// Raises error 5 unless fg and bg are both 0..15 (every printed colour pair is checked).
inline void CheckColourPair(int fg, int bg) {
  if (static_cast<unsigned>(fg) > 15 || static_cast<unsigned>(bg) > 15) RaiseBadColourPair(fg, bg);
}
// The column after a piece of `length` characters that starts at `column`; it saturates
// at the int limit rather than overflowing.
int ColumnAfter(int column, size_t length);

// True when the text holds a "||" marker; without one it is a single piece in the
// colours it is printed with.
inline bool HasMarkup(std::string_view text) {
  if (text.size() <= 16) {  // most texts are a few characters: no library call for them
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '|' && text[i - 1] == '|') return true;
    }
    return false;
  }
  const char* at = text.data();
  const char* const end = at + text.size();
  // Each '|' found is checked for a second one after it.
  while (at < end) {
    const void* bar = std::memchr(at, '|', static_cast<size_t>(end - at));
    if (bar == nullptr) return false;
    at = static_cast<const char*>(bar) + 1;
    if (at < end && *at == '|') return true;
  }
  return false;
}
// The visible length of a markup text (what the pieces print). Never raises: a bad
// code character still counts as a marker here.
int VisibleLength(std::string_view text);

// The ANSI sequence for a colour pair: ESC [ {0|1} ; 30+fg ; 40+bg m, with the text-mode
// colours 0..7 translated to ANSI order (blue/red and cyan/brown swap) and a bright
// foreground (8..15) sent as intensity 1 plus its base colour. A background of 8..15 is
// sent as its base colour (8 gives 40), as the local console shows it.
std::string AnsiColour(int fg, int bg);
// The same, appended to `out`.
void AppendAnsiColour(int fg, int bg, std::string& out);
// The ANSI background number 40..47 of a background 0..15 (8..15 as their base colour;
// 48-55 would be no base colour on a terminal of today).
int AnsiBackground(int colour);
// The ANSI base colour number of a text-mode colour 0..7 (any other number unchanged).
int AnsiNumber(int colour);
// ESC [ row ; col H
std::string AnsiCursor(int row, int col);
// The same, appended to `out`.
void AppendAnsiCursor(int row, int col, std::string& out);
// AnsiCursor(row, col) and then AnsiColour(fg, bg), appended to `out` in one go.
void AppendAnsiCursorAndColour(int row, int col, int fg, int bg, std::string& out);
// The most bytes of AnsiCursor and AnsiColour together (any int arguments).
inline constexpr size_t kAnsiCursorAndColourChars = 56;
// PutAnsiCursorAndColour for a place or colours outside the tables.
char* PutAnsiCursorAndColourSlowly(char* at, int row, int col, int fg, int bg);
// The same two sequences written at `at` (room for kAnsiCursorAndColourChars); returns
// their end. Inline: every piece on the screen takes the tables' way.
inline char* PutAnsiCursorAndColour(char* at, int row, int col, int fg, int bg) {
  const auto urow = static_cast<unsigned>(row);
  const auto ucol = static_cast<unsigned>(col);
  const auto ufg = static_cast<unsigned>(fg);
  const auto ubg = static_cast<unsigned>(bg);
  if (urow - 1 >= 99 || ucol - 1 >= 99 || (ufg | ubg) > 15) {
    return PutAnsiCursorAndColourSlowly(at, row, col, fg, bg);
  }
  return ansi_parts::PutCursorAndColour(at, urow, ucol, ufg, ubg);
}

}  // namespace door

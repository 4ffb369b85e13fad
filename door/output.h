// Screen output: the one write path. Each operation updates the local screen image and
// sends the same picture to the caller as ANSI sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace door {

class DoorContext;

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
// ESC [ row ; col H
std::string AnsiCursor(int row, int col);

// Prints a markup text at (row, col), locally and to the caller; each piece sends its
// cursor and colour sequence, even an empty one, and its text in the caller's character
// set (door/caller_terminal.h). Services due sysop keys and ticks
// first. After each piece the carrier is checked; a lost carrier closes the link.
// fg must be 0..15 and bg 0..15 (error 5 otherwise); a bad marker raises error 5 before
// anything of the call is shown or sent.
void PrintAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Prints text exactly as given, never as markup (names from outside go this way);
// control characters (0-31, 127) become '?'. One piece.
void PrintLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Writes on the local screen only (status rows, "LOCK RETRY"). No servicing, nothing
// sent; the text is written byte for byte (no markup).
void PrintLocal(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Clears the screen to `bg` locally and for the caller and redraws the status rows.
void ClearScreen(DoorContext& ctx, int bg);
// The character code shown in a cell of the local screen (0..255; a blank outside it).
int ScreenCharAt(const DoorContext& ctx, int row, int col);

// The library identification text on row 25, column 2.
inline constexpr std::string_view kLibraryIdentification = "TAVI-ON-GO door library for Linux";

// Sends everything gathered for the caller and mirrors the image on the console.
// Runs before every wait and at exit.
void FlushScreen(DoorContext& ctx);

}  // namespace door

// Screen output: the write path the game uses. Each operation is a step of the program:
// the events due between two steps run first (sysop keys, and a due status tick before
// the first wait of the run), then the local screen image and the caller get the same
// picture (door/runtime/screen_write.h). Markup and ANSI bytes are in door/core/markup.h.
#pragma once

#include <span>
#include <string_view>

#include "door/core/markup.h"
#include "door/runtime/screen_write.h"

namespace door {

class DoorContext;
class TextBlock;

// Prints a markup text at (row, col), locally and to the caller (see WriteAt).
void PrintAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Prints a block of fixed texts (door/core/text_block.h) as one step: the events between
// steps run once before it, not between its texts. What the screen and the caller get
// is what printing the texts one by one with PrintAt gives.
void PrintBlock(DoorContext& ctx, const TextBlock& block);
// Prints texts (door/runtime/screen_write.h PlacedText) in order as one step: the events
// between steps run once before them, not between them. What the screen and the caller get
// is what printing them one by one with PrintAt (PrintLiteral for a literal one) gives.
void PrintTexts(DoorContext& ctx, std::span<const PlacedText> texts);
// One step of the program printed in parts, for a print whose later part depends on what
// the screen shows after the earlier one (the score read back after a draw's answer): the
// events between steps run once, before its first part; each part is written on the screen
// at once; the caller gets the bytes of all parts at Finish (at the latest when the step
// ends), as printing them one by one with PrintTexts gives. Nothing else prints while it
// is open.
class PrintStep {
 public:
  explicit PrintStep(DoorContext& ctx) : ctx_(ctx), writer_(ctx) {}
  void Print(std::span<const PlacedText> texts);
  void Finish() { writer_.Send(); }

 private:
  DoorContext& ctx_;
  TextWriter writer_;
  bool begun_ = false;
};
// Prints text exactly as given, never as markup (names from outside go this way);
// control characters (0-31, 127) become '?'. One piece.
void PrintLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Clears the screen to `bg` locally and for the caller and draws the status rows afresh.
void ClearScreen(DoorContext& ctx, int bg);

}  // namespace door

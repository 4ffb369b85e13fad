/*
 * Runs the events due between steps ahead of each screen write, so if they end the program by
 * throwing, nothing of the new text is shown or sent.
 */
#include "door/runtime/output.h"

#include "door/runtime/events.h"
#include "door/runtime/status.h"

namespace door {

void PrintAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  ServiceBetweenSteps(ctx);
  WriteAt(ctx, text, fg, bg, row, col);
}

void PrintBlock(DoorContext& ctx, const TextBlock& block) {
  ServiceBetweenSteps(ctx);
  WriteBlock(ctx, block);
}

void PrintTexts(DoorContext& ctx, std::span<const PlacedText> texts) {
  ServiceBetweenSteps(ctx);
  WriteTexts(ctx, texts);
}

void PrintStep::Print(std::span<const PlacedText> texts) {
  if (!begun_) {
    // Later parts skip the servicing, as a tick there could draw its rows between two parts.
    begun_ = true;
    ServiceBetweenSteps(ctx_);
  }
  writer_.Write(texts);
}

void PrintLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  ServiceBetweenSteps(ctx);
  WriteLiteral(ctx, text, fg, bg, row, col);
}

void ClearScreen(DoorContext& ctx, int bg) {
  ServiceBetweenSteps(ctx);
  WriteClear(ctx, bg);
  // Must follow the clear, whose ESC [ 2 J wipes the caller's whole screen.
  DrawStatusRows(ctx);
}

}  // namespace door

/*
 * Puts text on the local screen image and, when a link is open, sends the same text to the caller.
 * WriteAt splits markup into pieces and WriteLiteral makes a single piece; both pass through
 * EmitPiece after the colour check. PrintLocal changes the image alone, and FlushScreen pushes out
 * the link's output before the console shows the image.
 */
#include "door/screen_write.h"

#include <limits>
#include <vector>

#include "door/caller_charset.h"
#include "door/context.h"
#include "door/error_numbers.h"
#include "door/markup.h"
#include "door/util.h"

namespace door {
namespace {

constexpr int kIllegalFunctionCall = 5;

void CheckColours(int fg, int bg) {
  if (fg < 0 || fg > 15 || bg < 0 || bg > 15) {
    RaiseError(kIllegalFunctionCall, "colour " + NumberText(fg) + " on " + NumberText(bg));
  }
}

bool SendsToCaller(DoorContext& ctx) {
  return ctx.ComPort != 0 && ctx.Link().IsOpen();
}

// Shows one piece locally, sends it to the caller and watches the carrier.
void EmitPiece(DoorContext& ctx, const MarkupPiece& piece, int row, int col) {
  ctx.screen.Write(row, col, piece.text, piece.fg, piece.bg);
  if (!SendsToCaller(ctx)) return;
  CallerLink& link = ctx.Link();
  // Each piece carries its own position and colours, so it does not depend on where earlier output
  // left the caller's cursor.
  std::string bytes = AnsiCursor(row, col);
  bytes += AnsiColour(piece.fg, piece.bg);
  // Only the caller's copy is converted to the terminal's character set; the image keeps the
  // original bytes.
  bytes += CallerText(ctx.callerTerminal.charset, piece.text);
  link.ComSendText(bytes);
  if (link.CarrierKnownLost()) link.ComClose();
}

}  // namespace

std::string WithoutControlCharacters(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Without the unsigned cast, bytes from 128 up could be negative where char is signed, and
    // would turn into "?" as well.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return shown;
}

void WriteAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  CheckColours(fg, bg);
  // Every marker is checked before anything is shown, so a bad text changes nothing.
  const std::vector<MarkupPiece> pieces = SplitMarkup(text, fg, bg);
  int column = col;
  for (const MarkupPiece& piece : pieces) {
    EmitPiece(ctx, piece, row, column);
    // Saturates rather than overflows for a start column near the int limit.
    const int length = static_cast<int>(piece.text.size());
    column = column > std::numeric_limits<int>::max() - length ? std::numeric_limits<int>::max()
                                                               : column + length;
  }
}

void WriteLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  CheckColours(fg, bg);
  EmitPiece(ctx, MarkupPiece{false, fg, bg, WithoutControlCharacters(text)}, row, col);
}

void WriteClear(DoorContext& ctx, int bg) {
  // Only the background is being chosen here; the 0 is a valid foreground that lets the check
  // pass.
  CheckColours(0, bg);
  ctx.screen.Clear(ctx.screen.CurrentFg(), bg);
  if (SendsToCaller(ctx)) {
    // The background is set before the erase because terminals commonly fill the cleared screen
    // with the current one.
    ctx.Link().ComSendText("\x1b[" + std::to_string(AnsiBackground(bg)) + "m\x1b[2J");
  }
}

void PrintLocal(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  // No colour check and no markup: the text goes in byte for byte, and the caller is sent nothing.
  ctx.screen.Write(row, col, text, fg, bg);
}

int ScreenCharAt(const DoorContext& ctx, int row, int col) {
  return ctx.screen.At(row, col).ch;
}

void FlushScreen(DoorContext& ctx) {
  ctx.Link().FlushOutput();
  ctx.console.Present(ctx.screen);
}

}  // namespace door

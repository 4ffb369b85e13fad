#include "door/output.h"

#include <algorithm>
#include <array>
#include <limits>

#include "door/context.h"
#include "door/errors.h"
#include "door/status.h"
#include "door/util.h"

namespace door {
namespace {

constexpr std::string_view kMarker = "||";
constexpr int kIllegalFunctionCall = 5;

// Text-mode colour 0..7 -> the ANSI base colour number.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

int AnsiNumber(int colour) {
  return colour >= 0 && colour <= 7 ? kAnsiOrder[static_cast<size_t>(colour)] : colour;
}

// A background of 8-15 is shown locally as its base colour 0-7; the caller gets the
// same (48-55 would be no base colour on a terminal of today).
int AnsiBackground(int colour) {
  return 40 + AnsiNumber(colour >= 8 && colour <= 15 ? colour - 8 : colour);
}

// The raw pieces of a text: each one a view into it, starting with "||" except perhaps
// the first.
std::vector<std::string_view> RawPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  size_t next = text.find(kMarker);
  if (next == std::string_view::npos) {
    pieces.push_back(text);
    return pieces;
  }
  if (next > 0) pieces.push_back(text.substr(0, next));
  start = next;
  while (start < text.size() && pieces.size() < kMaxMarkupPieces) {
    // The next marker is looked for from the piece's third character on, so "||||"
    // is two empty markers.
    next = text.find(kMarker, start + kMarker.size());
    const size_t end = next == std::string_view::npos ? text.size() : next;
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

// The colour of a code character at `position` of a marker piece; a missing one is 0.
int CodeColour(std::string_view piece, size_t position) {
  if (position >= piece.size()) return 0;
  const size_t found = kColourCodes.find(piece[position]);
  if (found == std::string_view::npos) {
    RaiseError(kIllegalFunctionCall, "colour code '" + std::string(1, piece[position]) + "'");
  }
  return static_cast<int>(found);
}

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
  std::string bytes = AnsiCursor(row, col);
  bytes += AnsiColour(piece.fg, piece.bg);
  bytes += CallerText(ctx.callerTerminal, piece.text);
  link.ComSendText(bytes);
  if (link.CarrierKnownLost()) link.ComClose();
}

std::string WithoutControlCharacters(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return shown;
}

}  // namespace

std::vector<MarkupPiece> SplitMarkup(std::string_view text, int fg, int bg) {
  std::vector<MarkupPiece> pieces;
  for (std::string_view raw : RawPieces(text)) {
    MarkupPiece piece;
    if (raw.starts_with(kMarker)) {
      piece.marker = true;
      piece.fg = CodeColour(raw, 2);
      piece.bg = CodeColour(raw, 3);
      piece.text = std::string(raw.substr(std::min<size_t>(raw.size(), 4)));
    } else {
      piece.fg = fg;
      piece.bg = bg;
      piece.text = std::string(raw);
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

int VisibleLength(std::string_view text) {
  int length = 0;
  for (std::string_view raw : RawPieces(text)) {
    const size_t hidden = raw.starts_with(kMarker) ? std::min<size_t>(raw.size(), 4) : 0;
    length += static_cast<int>(raw.size() - hidden);
  }
  return length;
}

std::string AnsiColour(int fg, int bg) {
  const bool bright = fg >= 8;
  const int base = bright ? fg - 8 : fg;
  std::string sequence = "\x1b[";
  sequence += bright ? "1;" : "0;";
  sequence += std::to_string(30 + AnsiNumber(base));
  sequence += ';';
  sequence += std::to_string(AnsiBackground(bg));
  sequence += 'm';
  return sequence;
}

std::string AnsiCursor(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

void PrintAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  ServiceBetweenSteps(ctx);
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

void PrintLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  ServiceBetweenSteps(ctx);
  CheckColours(fg, bg);
  EmitPiece(ctx, MarkupPiece{false, fg, bg, WithoutControlCharacters(text)}, row, col);
}

void PrintLocal(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  ctx.screen.Write(row, col, text, fg, bg);
}

void ClearScreen(DoorContext& ctx, int bg) {
  ServiceBetweenSteps(ctx);
  CheckColours(0, bg);
  ctx.screen.Clear(ctx.screen.CurrentFg(), bg);
  if (SendsToCaller(ctx)) {
    ctx.Link().ComSendText("\x1b[" + std::to_string(AnsiBackground(bg)) + "m\x1b[2J");
  }

  constexpr int kStatusFg = 15;
  constexpr int kStatusBg = 1;
  const std::string blankRow(ScreenImage::kCols, ' ');
  PrintLocal(ctx, blankRow, kStatusFg, kStatusBg, 25, 1);
  PrintLocal(ctx, kLibraryIdentification, kStatusFg, kStatusBg, 25, 2);
  PrintLocal(ctx, "[F1] Return to BBS", kStatusFg, kStatusBg, 25, 62);
  PrintLocal(ctx, blankRow, kStatusFg, kStatusBg, 24, 1);
  PrintLocal(ctx, "User: " + WithoutControlCharacters(LeftJustify(ctx.UserName, 20)), kStatusFg,
             kStatusBg, 24, 2);

  std::string timeLeft = "  Time Left:";
  if (ctx.TimeLeft >= 0) timeLeft += ' ';
  timeLeft += NumberText(ctx.TimeLeft);
  PrintAt(ctx, timeLeft, kStatusFg, kStatusBg, 24, 80 - static_cast<int>(timeLeft.size()));
}

int ScreenCharAt(const DoorContext& ctx, int row, int col) {
  return ctx.screen.At(row, col).ch;
}

void FlushScreen(DoorContext& ctx) {
  ctx.Link().FlushOutput();
  ctx.console.Present(ctx.screen);
}

}  // namespace door

#include "door/caller_stream.h"

#include <algorithm>

#include "door/markup.h"

namespace door {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// True when a terminal may take a byte of the text as a control rather than a glyph:
// it could move the cursor or change the colour.
bool MayActOn(CallerCharset charset, std::string_view text) {
  if (charset == CallerCharset::Utf8) return false;  // every byte goes as a character
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
  });
}

}  // namespace

void AppendPiece(CallerStream& stream, CallerCharset charset, int row, int col, int fg, int bg,
                 std::string_view text, std::string& out) {
  const bool compact = stream.compact;
  if (!compact || !stream.cursorKnown || stream.row != row || stream.col != col) {
    AppendAnsiCursor(row, col, out);
  }
  const int ansiBg = AnsiBackground(bg);
  if (!compact || !stream.colourKnown || stream.fg != fg || stream.ansiBg != ansiBg) {
    AppendAnsiColour(fg, bg, out);
  }
  AppendCallerText(charset, text, out);

  stream.colourKnown = true;
  stream.fg = fg;
  stream.ansiBg = ansiBg;
  // The cursor ends one past the text while that is still on the row; at the edge a
  // terminal wraps or holds the cursor on column 80 until the next character.
  const bool onRow = row >= 1 && row <= kRows && col >= 1 && col <= kColumns &&
                     text.size() < static_cast<size_t>(kColumns + 1 - col);
  stream.cursorKnown = onRow;
  stream.row = row;
  stream.col = onRow ? col + static_cast<int>(text.size()) : 0;
  if (MayActOn(charset, text)) stream.Forget();
}

}  // namespace door

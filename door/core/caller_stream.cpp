#include "door/core/caller_stream.h"

#include <algorithm>
#include <charconv>

#include "door/core/markup.h"

namespace door {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// A line feed moves down only above this row; below it a terminal of 24 rows scrolls.
constexpr int kLastLineFeedRow = 23;

// True when a terminal may take a byte of the text as a control rather than a glyph:
// it could move the cursor or change the colour.
bool MayActOn(CallerCharset charset, std::string_view text) {
  if (charset == CallerCharset::Utf8) return false;  // every byte goes as a character
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
  });
}

void AppendNumber(int number, std::string& out) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// ESC [ n final, with n left out when it is 1 (the default of every cursor move).
void AppendMove(int count, char final, std::string& out) {
  out += "\x1b[";
  if (count != 1) AppendNumber(count, out);
  out += final;
}

// The shortest bytes that take the cursor where `stream` knows it to (row, col): CR LF
// to the start of the next row, LF one row down, backspace, the relative moves, or the
// absolute move (its column left out for 1).
void AppendShortestMove(const CallerStream& stream, int row, int col, std::string& out) {
  std::string absolute = "\x1b[";
  AppendNumber(row, absolute);
  if (col != 1) {
    absolute += ';';
    AppendNumber(col, absolute);
  }
  absolute += 'H';
  if (!stream.cursorKnown) {
    out += absolute;
    return;
  }
  std::string relative;
  const int down = row - stream.row;
  int fromCol = stream.col;
  if (down == 1 && col == 1 && row <= kLastLineFeedRow) {
    relative += "\r\n";  // CR always with its LF: a lone CR is not plain data on telnet
    fromCol = 1;
  } else if (down == 1 && row <= kLastLineFeedRow) {
    relative += '\n';  // down one, same column (a telnet line's LF)
  } else if (down > 0) {
    AppendMove(down, 'B', relative);
  } else if (down < 0) {
    AppendMove(-down, 'A', relative);
  }
  if (col == fromCol - 1) {
    relative += '\b';
  } else if (col < fromCol) {
    AppendMove(fromCol - col, 'D', relative);
  } else if (col > fromCol) {
    AppendMove(col - fromCol, 'C', relative);
  }
  out += relative.size() < absolute.size() ? relative : absolute;
}

// The colour sequence from the known colour to fg on bg: only the parts that change;
// a step down from bright needs the reset (0) and then the whole pair.
void AppendColourChange(const CallerStream& stream, int fg, int bg, std::string& out) {
  const bool bright = fg >= 8;
  const bool wasBright = stream.fg >= 8;
  if (bright != wasBright && !bright) {
    AppendAnsiColour(fg, bg, out);
    return;
  }
  std::string parts;
  if (bright && !wasBright) parts += '1';
  if (AnsiNumber(fg & 7) != AnsiNumber(stream.fg & 7)) {
    if (!parts.empty()) parts += ';';
    AppendNumber(30 + AnsiNumber(fg & 7), parts);
  }
  if (AnsiBackground(bg) != stream.ansiBg) {
    if (!parts.empty()) parts += ';';
    AppendNumber(AnsiBackground(bg), parts);
  }
  out += "\x1b[";
  out += parts;
  out += 'm';
}

}  // namespace

void AppendPiece(CallerStream& stream, CallerCharset charset, int row, int col, int fg, int bg,
                 std::string_view text, std::string& out) {
  if (!stream.compact) {
    AppendAnsiCursorAndColour(row, col, fg, bg, out);
    AppendCallerText(charset, text, out);
    return;  // nothing of the caller's terminal is kept
  }
  // After text up to column 80 the next character goes to column 1 of the next row,
  // whether the terminal wrapped at once or holds the wrap until that character: a
  // piece with text there needs no move.
  const bool wrapsThere =
      stream.wrapPending && !text.empty() && row == stream.row && col == stream.col;
  if (!wrapsThere && (!stream.cursorKnown || stream.row != row || stream.col != col)) {
    AppendShortestMove(stream, row, col, out);
  }
  const int ansiBg = AnsiBackground(bg);
  if (!stream.colourKnown) {
    AppendAnsiColour(fg, bg, out);
  } else if (stream.fg != fg || stream.ansiBg != ansiBg) {
    AppendColourChange(stream, fg, bg, out);
  }
  AppendCallerText(charset, text, out);

  stream.colourKnown = true;
  stream.fg = fg;
  stream.ansiBg = ansiBg;
  const bool onScreen = row >= 1 && row <= kRows && col >= 1 && col <= kColumns;
  const size_t room = onScreen ? static_cast<size_t>(kColumns + 1 - col) : 0;
  stream.cursorKnown = false;
  stream.wrapPending = false;
  if (onScreen && text.size() < room) {
    // The cursor ends one past the text, still on the row.
    stream.cursorKnown = true;
    stream.row = row;
    stream.col = col + static_cast<int>(text.size());
  } else if (onScreen && text.size() == room && row <= kLastLineFeedRow) {
    // Up to the edge: where the cursor is depends on the terminal, but the next
    // character lands at the start of the next row (no scrolling above the last rows).
    stream.wrapPending = true;
    stream.row = row + 1;
    stream.col = 1;
  }
  if (MayActOn(charset, text)) stream.Forget();
}

}  // namespace door

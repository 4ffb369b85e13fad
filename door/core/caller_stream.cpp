#include "door/core/caller_stream.h"

#include <algorithm>
#include <charconv>

#include "door/core/markup.h"

namespace door {
namespace {

constexpr int kRows = ScreenImage::kRows;
constexpr int kColumns = ScreenImage::kCols;
// CR LF moves down only above this row; below it a terminal of 24 rows scrolls.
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

size_t CellIndex(int row, int col) {
  return static_cast<size_t>((row - 1) * kColumns + (col - 1));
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
// to the start of the next row, backspace, the relative moves, or the absolute move (its
// column left out for 1). Never a lone LF: a board's relay in text mode sends CR LF for it.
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

bool CursorAt(const CallerStream& stream, int row, int col) {
  return stream.cursorKnown && stream.row == row && stream.col == col;
}

// The move that puts the next character at (row, col); nothing when it lands there
// anyway. Only text may follow it (after column 80 the cursor itself is elsewhere).
void AppendMoveForText(const CallerStream& stream, int row, int col, std::string& out) {
  const bool wrapsThere = stream.wrapPending && row == stream.row && col == stream.col;
  if (!wrapsThere && !CursorAt(stream, row, col)) AppendShortestMove(stream, row, col, out);
}

// How many bytes AppendMoveForText sends.
size_t MoveForTextBytes(const CallerStream& stream, int row, int col) {
  std::string move;
  AppendMoveForText(stream, row, col, move);
  return move.size();
}

void AppendColour(CallerStream& stream, int fg, int bg, std::string& out) {
  const int ansiBg = AnsiBackground(bg);
  if (!stream.colourKnown) {
    AppendAnsiColour(fg, bg, out);
  } else if (stream.fg != fg || stream.ansiBg != ansiBg) {
    AppendColourChange(stream, fg, bg, out);
  }
  stream.colourKnown = true;
  stream.fg = fg;
  stream.ansiBg = ansiBg;
}

// Sends text that stays on its row of the screen, from (row, col): the move, the colour,
// the text; the cursor is then known, or after column 80 only where the next character
// lands (on a screen known to be 80 columns wide; above the last rows, which may scroll).
void SendOnRow(CallerStream& stream, CallerCharset charset, bool widthIsEighty, int row, int col,
               int fg, int bg, std::string_view text, std::string& out) {
  AppendMoveForText(stream, row, col, out);
  AppendColour(stream, fg, bg, out);
  AppendCallerText(charset, text, out);
  const int end = col + static_cast<int>(text.size());
  stream.wrapPending = false;
  if (end <= kColumns) {
    stream.cursorKnown = true;
    stream.row = row;
    stream.col = end;
    return;
  }
  // Up to the edge: where the cursor is depends on the terminal's width and on how it
  // wraps.
  stream.cursorKnown = false;
  if (widthIsEighty && row <= kLastLineFeedRow) {
    stream.wrapPending = true;
    stream.row = row + 1;
    stream.col = 1;
  }
}

// The caller's screen already shows at (row, col) what the piece writes there: the same
// character on the same background, and for anything but a blank (whose foreground
// cannot be seen) in the same foreground.
bool AlreadyShown(const CallerStream& stream, const ScreenImage& before, int row, int col, char ch,
                  int fg, int ansiBg) {
  if (!stream.cellsKnown.test(CellIndex(row, col))) return false;
  const Cell cell = before.At(row, col);
  return cell.ch == static_cast<unsigned char>(ch) && AnsiBackground(cell.bg) == ansiBg &&
         (ch == ' ' || cell.fg == fg);
}

}  // namespace

void CallerStream::ForgetCells(int row, int col, size_t length) {
  if (row < 1 || row > kRows) return;
  const int64_t first = std::max<int64_t>(col, 1);
  const int64_t last =
      std::min<int64_t>(static_cast<int64_t>(col) + static_cast<int64_t>(length), kColumns + 1);
  for (int64_t c = first; c < last; ++c) cellsKnown.reset(CellIndex(row, static_cast<int>(c)));
}

void AppendPiece(CallerStream& stream, CallerCharset charset, int row, int col, int fg, int bg,
                 std::string_view text, std::string& out) {
  if (stream.compact) {
    AppendCompactPiece(stream, charset, /*widthIsEighty=*/false, nullptr, row, col, fg, bg, text,
                       out);
    return;
  }
  AppendAnsiCursorAndColour(row, col, fg, bg, out);
  AppendCallerText(charset, text, out);  // nothing of the caller's terminal is kept
}

void AppendCompactPiece(CallerStream& stream, CallerCharset charset, bool widthIsEighty,
                        const ScreenImage* before, int row, int col, int fg, int bg,
                        std::string_view text, std::string& out) {
  const bool onScreen = row >= 1 && row <= kRows && col >= 1 && col <= kColumns;
  const size_t room = onScreen ? static_cast<size_t>(kColumns + 1 - col) : 0;
  // The pieces' own place and colour: whatever is owed is taken over by this piece.
  stream.cursorOwed = false;
  stream.colourOwed = false;
  if (!onScreen || text.size() > room || MayActOn(charset, text)) {
    // Sent whole, as the default stream sends it. Afterwards neither the cursor nor any
    // cell is known: the text wraps onto rows the image does not show, lands where the
    // terminal puts a position off the screen, or holds bytes the terminal acts on (then
    // the colour is not known either).
    if (!text.empty()) {
      AppendMoveForText(stream, row, col, out);
    } else if (!CursorAt(stream, row, col)) {
      AppendShortestMove(stream, row, col, out);
    }
    AppendColour(stream, fg, bg, out);
    AppendCallerText(charset, text, out);
    const bool colourKept = !MayActOn(charset, text);
    stream.Forget();
    stream.colourKnown = colourKept;
    return;
  }
  const int ansiBg = AnsiBackground(bg);
  const size_t size = text.size();
  // A character may be left out where the caller's screen already shows it; never on
  // column 80, where the character decides what the terminal does with its cursor.
  auto skippable = [&](size_t i) {
    const int c = col + static_cast<int>(i);
    return before != nullptr && c < kColumns &&
           AlreadyShown(stream, *before, row, c, text[i], fg, ansiBg);
  };
  size_t i = 0;
  while (i < size) {
    size_t j = i + 1;
    if (!skippable(i)) {
      while (j < size && !skippable(j)) ++j;
      SendOnRow(stream, charset, widthIsEighty, row, col + static_cast<int>(i), fg, bg,
                text.substr(i, j - i), out);
      i = j;
      continue;
    }
    while (j < size && skippable(j)) ++j;
    if (j == size) break;  // shown to the end: left out, the cursor owed
    // Cells the caller already sees: written again, or moved past, whichever is shorter.
    const int from = col + static_cast<int>(i);
    const int to = col + static_cast<int>(j);
    if (MoveForTextBytes(stream, row, from) + (j - i) <= MoveForTextBytes(stream, row, to)) {
      SendOnRow(stream, charset, widthIsEighty, row, from, fg, bg, text.substr(i, j - i), out);
    }
    i = j;
  }
  const int end = col + static_cast<int>(size);
  if (end <= kColumns && !CursorAt(stream, row, end)) {
    stream.cursorOwed = true;
    stream.owedRow = row;
    stream.owedCol = end;
  }
  if (!stream.colourKnown || stream.fg != fg || stream.ansiBg != ansiBg) {
    stream.colourOwed = true;
    stream.owedFg = fg;
    stream.owedBg = bg;
  }
  const size_t first = CellIndex(row, col);
  for (size_t k = 0; k < size; ++k) stream.cellsKnown.set(first + k);
}

void AppendOwed(CallerStream& stream, std::string& out) {
  if (stream.cursorOwed && !CursorAt(stream, stream.owedRow, stream.owedCol)) {
    AppendShortestMove(stream, stream.owedRow, stream.owedCol, out);
    stream.cursorKnown = true;
    stream.wrapPending = false;
    stream.row = stream.owedRow;
    stream.col = stream.owedCol;
  }
  if (stream.colourOwed) AppendColour(stream, stream.owedFg, stream.owedBg, out);
  stream.cursorOwed = false;
  stream.colourOwed = false;
}

}  // namespace door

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

// The shortest bytes that take the cursor where `terminal` knows it to (row, col): CR LF
// to the start of the next row, backspace, the relative moves, or the absolute move (its
// column left out for 1). Never a lone LF: a board's relay in text mode sends CR LF for it.
void AppendShortestMove(const CallerTerminal& terminal, int row, int col, std::string& out) {
  std::string absolute = "\x1b[";
  AppendNumber(row, absolute);
  if (col != 1) {
    absolute += ';';
    AppendNumber(col, absolute);
  }
  absolute += 'H';
  if (!terminal.cursorKnown) {
    out += absolute;
    return;
  }
  std::string relative;
  const int down = row - terminal.cursorRow;
  int fromCol = terminal.cursorCol;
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
void AppendColourChange(const CallerTerminal& terminal, int fg, int bg, std::string& out) {
  const bool bright = fg >= 8;
  const bool wasBright = terminal.fg >= 8;
  if (bright != wasBright && !bright) {
    AppendAnsiColour(fg, bg, out);
    return;
  }
  std::string parts;
  if (bright && !wasBright) parts += '1';
  if (AnsiNumber(fg & 7) != AnsiNumber(terminal.fg & 7)) {
    if (!parts.empty()) parts += ';';
    AppendNumber(30 + AnsiNumber(fg & 7), parts);
  }
  if (AnsiBackground(bg) != terminal.ansiBg) {
    if (!parts.empty()) parts += ';';
    AppendNumber(AnsiBackground(bg), parts);
  }
  out += "\x1b[";
  out += parts;
  out += 'm';
}

bool CursorAt(const CallerTerminal& terminal, int row, int col) {
  return terminal.cursorKnown && terminal.cursorRow == row && terminal.cursorCol == col;
}

// The move that puts the next character at (row, col); nothing when it lands there
// anyway. Only text may follow it (after column 80 the cursor itself is elsewhere).
void AppendMoveForText(const CallerTerminal& terminal, int row, int col, std::string& out) {
  const bool wrapsThere =
      terminal.wrapPending && row == terminal.cursorRow && col == terminal.cursorCol;
  if (!wrapsThere && !CursorAt(terminal, row, col)) AppendShortestMove(terminal, row, col, out);
}

// How many bytes AppendMoveForText sends.
size_t MoveForTextBytes(const CallerTerminal& terminal, int row, int col) {
  std::string move;
  AppendMoveForText(terminal, row, col, move);
  return move.size();
}

void AppendColour(CallerTerminal& terminal, int fg, int bg, std::string& out) {
  const int ansiBg = AnsiBackground(bg);
  if (!terminal.colourKnown) {
    AppendAnsiColour(fg, bg, out);
  } else if (terminal.fg != fg || terminal.ansiBg != ansiBg) {
    AppendColourChange(terminal, fg, bg, out);
  }
  terminal.colourKnown = true;
  terminal.fg = fg;
  terminal.ansiBg = ansiBg;
}

// Sends text that stays on its row of the screen, from (row, col): the move, the colour,
// the text; the cursor is then known, or after column 80 only where the next character
// lands (on a screen known to be 80 columns wide; above the last rows, which may scroll).
void SendOnRow(CallerTerminal& terminal, int row, int col, int fg, int bg, std::string_view text,
               std::string& out) {
  AppendMoveForText(terminal, row, col, out);
  AppendColour(terminal, fg, bg, out);
  AppendCallerText(terminal.charset, text, out);
  const int end = col + static_cast<int>(text.size());
  terminal.wrapPending = false;
  if (end <= kColumns) {
    terminal.cursorKnown = true;
    terminal.cursorRow = row;
    terminal.cursorCol = end;
    return;
  }
  // Up to the edge: where the cursor is depends on the terminal's width and on how it
  // wraps.
  terminal.cursorKnown = false;
  if (terminal.WidthIsEighty() && row <= kLastLineFeedRow) {
    terminal.wrapPending = true;
    terminal.cursorRow = row + 1;
    terminal.cursorCol = 1;
  }
}

// The caller's screen already shows at (row, col) what the piece writes there: the same
// character on the same background, and for anything but a blank (whose foreground
// cannot be seen) in the same foreground.
bool AlreadyShown(const CallerTerminal& terminal, const ScreenImage& before, int row, int col,
                  char ch, int fg, int ansiBg) {
  if (!terminal.cellsKnown.test(CellIndex(row, col))) return false;
  const Cell cell = before.At(row, col);
  return cell.ch == static_cast<unsigned char>(ch) && AnsiBackground(cell.bg) == ansiBg &&
         (ch == ' ' || cell.fg == fg);
}

}  // namespace

void CallerTerminal::ForgetCells(int row, int col, size_t length) {
  if (row < 1 || row > kRows) return;
  const int64_t first = std::max<int64_t>(col, 1);
  const int64_t last =
      std::min<int64_t>(static_cast<int64_t>(col) + static_cast<int64_t>(length), kColumns + 1);
  for (int64_t c = first; c < last; ++c) cellsKnown.reset(CellIndex(row, static_cast<int>(c)));
}

void AppendPiece(CallerTerminal& terminal, int row, int col, int fg, int bg, std::string_view text,
                 std::string& out) {
  if (terminal.compact) {
    AppendCompactPiece(terminal, nullptr, row, col, fg, bg, text, out);
    return;
  }
  AppendAnsiCursorAndColour(row, col, fg, bg, out);
  AppendCallerText(terminal.charset, text, out);
  NoteFullPiece(terminal, row, col, text.size());
}

void AppendCompactPiece(CallerTerminal& terminal, const ScreenImage* before, int row, int col,
                        int fg, int bg, std::string_view text, std::string& out) {
  const CallerCharset charset = terminal.charset;
  NoteFullPiece(terminal, row, col, text.size());  // the place it leaves
  const bool onScreen = row >= 1 && row <= kRows && col >= 1 && col <= kColumns;
  const size_t room = onScreen ? static_cast<size_t>(kColumns + 1 - col) : 0;
  // The pieces' own place and colour: whatever is owed is taken over by this piece.
  terminal.cursorOwed = false;
  terminal.colourOwed = false;
  if (!onScreen || text.size() > room || MayActOn(charset, text)) {
    // Sent whole, as the default stream sends it. Afterwards neither the cursor nor any
    // cell is known: the text wraps onto rows the image does not show, lands where the
    // terminal puts a position off the screen, or holds bytes the terminal acts on (then
    // the colour is not known either).
    if (!text.empty()) {
      AppendMoveForText(terminal, row, col, out);
    } else if (!CursorAt(terminal, row, col)) {
      AppendShortestMove(terminal, row, col, out);
    }
    AppendColour(terminal, fg, bg, out);
    AppendCallerText(charset, text, out);
    const bool colourKept = !MayActOn(charset, text);
    terminal.Forget();
    terminal.colourKnown = colourKept;
    return;
  }
  const int ansiBg = AnsiBackground(bg);
  const size_t size = text.size();
  // A character may be left out where the caller's screen already shows it; never on
  // column 80, where the character decides what the terminal does with its cursor.
  auto skippable = [&](size_t i) {
    const int c = col + static_cast<int>(i);
    return before != nullptr && c < kColumns &&
           AlreadyShown(terminal, *before, row, c, text[i], fg, ansiBg);
  };
  size_t i = 0;
  while (i < size) {
    size_t j = i + 1;
    if (!skippable(i)) {
      while (j < size && !skippable(j)) ++j;
      SendOnRow(terminal, row, col + static_cast<int>(i), fg, bg, text.substr(i, j - i), out);
      i = j;
      continue;
    }
    while (j < size && skippable(j)) ++j;
    if (j == size) break;  // shown to the end: left out, the cursor owed
    // Cells the caller already sees: written again, or moved past, whichever is shorter.
    const int from = col + static_cast<int>(i);
    const int to = col + static_cast<int>(j);
    if (MoveForTextBytes(terminal, row, from) + (j - i) <= MoveForTextBytes(terminal, row, to)) {
      SendOnRow(terminal, row, from, fg, bg, text.substr(i, j - i), out);
    }
    i = j;
  }
  const int end = col + static_cast<int>(size);
  if (end <= kColumns && !CursorAt(terminal, row, end)) {
    terminal.cursorOwed = true;
    terminal.owedRow = row;
    terminal.owedCol = end;
  }
  if (!terminal.colourKnown || terminal.fg != fg || terminal.ansiBg != ansiBg) {
    terminal.colourOwed = true;
    terminal.owedFg = fg;
    terminal.owedBg = bg;
  }
  const size_t first = CellIndex(row, col);
  for (size_t k = 0; k < size; ++k) terminal.cellsKnown.set(first + k);
}

void AppendOwed(CallerTerminal& terminal, std::string& out) {
  if (!terminal.compact) {
    // The default stream knows no cursor: its move is absolute, as every move it sends. A
    // piece sent since the cursor was owed has taken it over.
    const bool takenOver =
        terminal.pieceEndRow != terminal.owedRow || terminal.pieceEndCol != terminal.owedCol;
    if (terminal.cursorOwed && !takenOver) {
      AppendAnsiCursor(terminal.owedRow, terminal.owedCol, out);
    }
    terminal.cursorOwed = false;
    terminal.colourOwed = false;
    return;
  }
  if (terminal.cursorOwed && !CursorAt(terminal, terminal.owedRow, terminal.owedCol)) {
    AppendShortestMove(terminal, terminal.owedRow, terminal.owedCol, out);
    terminal.cursorKnown = true;
    terminal.wrapPending = false;
    terminal.cursorRow = terminal.owedRow;
    terminal.cursorCol = terminal.owedCol;
  }
  if (terminal.colourOwed) AppendColour(terminal, terminal.owedFg, terminal.owedBg, out);
  terminal.cursorOwed = false;
  terminal.colourOwed = false;
}

}  // namespace door

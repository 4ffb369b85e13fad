#include "door/core/markup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "door/core/error_numbers.h"

namespace door {
namespace {

constexpr std::string_view kMarker = "||";

// The most characters of an int in decimal, sign included.
constexpr size_t kNumberChars = 11;

[[gnu::noinline]] char* PutAnyNumber(char* at, int number) {
  return std::to_chars(at, at + kNumberChars, number).ptr;
}

// Writes `number` in decimal at `at`; returns the end. Rows, columns and colour numbers
// are below 100: those are written directly.
inline char* PutNumber(char* at, int number) {
  if (number >= 0 && number < 10) {
    *at++ = static_cast<char>('0' + number);
    return at;
  }
  if (number >= 10 && number < 100) {
    *at++ = static_cast<char>('0' + number / 10);
    *at++ = static_cast<char>('0' + number % 10);
    return at;
  }
  return PutAnyNumber(at, number);
}

// Text-mode colour 0..7 -> the ANSI base colour number.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// The raw pieces of a text: each one a view into it, starting with "||" except perhaps
// the first.
struct RawPieceList {
  std::array<std::string_view, kMaxMarkupPieces> pieces;
  size_t count = 0;
  void Add(std::string_view piece) { pieces[count++] = piece; }
};

void RawPieces(std::string_view text, RawPieceList& list) {
  size_t start = 0;
  size_t next = text.find(kMarker);
  if (next == std::string_view::npos) {
    list.Add(text);
    return;
  }
  if (next > 0) list.Add(text.substr(0, next));
  start = next;
  while (start < text.size() && list.count < kMaxMarkupPieces) {
    // The next marker is looked for from the piece's third character on, so "||||"
    // is two empty markers.
    next = text.find(kMarker, start + kMarker.size());
    const size_t end = next == std::string_view::npos ? text.size() : next;
    list.Add(text.substr(start, end - start));
    start = end;
  }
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

}  // namespace

void RaiseBadColourPair(int fg, int bg) {
  RaiseError(kIllegalFunctionCall, "colour " + std::to_string(fg) + " on " + std::to_string(bg));
}

int ColumnAfter(int column, size_t length) {
  const int max = std::numeric_limits<int>::max();
  if (length > static_cast<size_t>(max)) return max;
  const int add = static_cast<int>(length);
  return column > max - add ? max : column + add;
}

void SplitMarkupViews(std::string_view text, int fg, int bg, MarkupViews& views) {
  RawPieceList raw;
  RawPieces(text, raw);
  views.count = 0;
  for (size_t i = 0; i < raw.count; ++i) {
    const std::string_view piece = raw.pieces[i];
    MarkupView& view = views.pieces[views.count++];
    view.marker = piece.starts_with(kMarker);
    if (view.marker) {
      view.fg = CodeColour(piece, 2);
      view.bg = CodeColour(piece, 3);
      view.text = piece.substr(std::min<size_t>(piece.size(), 4));
    } else {
      view.fg = fg;
      view.bg = bg;
      view.text = piece;
    }
  }
}

std::vector<MarkupPiece> SplitMarkup(std::string_view text, int fg, int bg) {
  MarkupViews views;
  SplitMarkupViews(text, fg, bg, views);
  std::vector<MarkupPiece> pieces;
  pieces.reserve(views.count);
  for (size_t i = 0; i < views.count; ++i) {
    const MarkupView& view = views.pieces[i];
    pieces.push_back(MarkupPiece{view.marker, view.fg, view.bg, std::string(view.text)});
  }
  return pieces;
}

int VisibleLength(std::string_view text) {
  RawPieceList raw;
  RawPieces(text, raw);
  int length = 0;
  for (size_t i = 0; i < raw.count; ++i) {
    const std::string_view piece = raw.pieces[i];
    const size_t hidden = piece.starts_with(kMarker) ? std::min<size_t>(piece.size(), 4) : 0;
    length += static_cast<int>(piece.size() - hidden);
  }
  return length;
}

std::string AnsiColour(int fg, int bg) {
  std::string sequence;
  AppendAnsiColour(fg, bg, sequence);
  return sequence;
}

namespace {

// ESC [ {0|1} ; 30+fg ; 40+bg m at `at`; returns the end.
char* PutAnsiColour(char* at, int fg, int bg) {
  const bool bright = fg >= 8;
  const int base = bright ? fg - 8 : fg;
  *at++ = '\x1b';
  *at++ = '[';
  *at++ = bright ? '1' : '0';
  *at++ = ';';
  at = PutNumber(at, 30 + AnsiNumber(base));
  *at++ = ';';
  at = PutNumber(at, AnsiBackground(bg));
  *at++ = 'm';
  return at;
}

// ESC [ row ; col H at `at`; returns the end.
char* PutAnsiCursor(char* at, int row, int col) {
  *at++ = '\x1b';
  *at++ = '[';
  at = PutNumber(at, row);
  *at++ = ';';
  at = PutNumber(at, col);
  *at++ = 'H';
  return at;
}

// The most bytes PutAnsiColour and PutAnsiCursor write.
constexpr size_t kColourChars = kNumberChars * 2 + 6;
constexpr size_t kCursorChars = kNumberChars * 2 + 4;
static_assert(kCursorChars + kColourChars <= kAnsiCursorAndColourChars);

}  // namespace

void AppendAnsiColour(int fg, int bg, std::string& out) {
  char sequence[kColourChars];
  out.append(sequence, static_cast<size_t>(PutAnsiColour(sequence, fg, bg) - sequence));
}

std::string AnsiCursor(int row, int col) {
  std::string sequence;
  AppendAnsiCursor(row, col, sequence);
  return sequence;
}

void AppendAnsiCursor(int row, int col, std::string& out) {
  char sequence[kCursorChars];
  out.append(sequence, static_cast<size_t>(PutAnsiCursor(sequence, row, col) - sequence));
}

char* PutAnsiCursorAndColourSlowly(char* end, int row, int col, int fg, int bg) {
  end = PutAnsiCursor(end, row, col);
  return PutAnsiColour(end, fg, bg);
}

void AppendAnsiCursorAndColour(int row, int col, int fg, int bg, std::string& out) {
  char sequence[kAnsiCursorAndColourChars];
  out.append(sequence,
             static_cast<size_t>(PutAnsiCursorAndColour(sequence, row, col, fg, bg) - sequence));
}

int AnsiNumber(int colour) {
  return colour >= 0 && colour <= 7 ? kAnsiOrder[static_cast<size_t>(colour)] : colour;
}

int AnsiBackground(int colour) {
  return 40 + AnsiNumber(colour >= 8 && colour <= 15 ? colour - 8 : colour);
}

}  // namespace door

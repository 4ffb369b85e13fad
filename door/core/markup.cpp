#include "door/core/markup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "door/core/error_numbers.h"

namespace door {
namespace {

constexpr std::string_view kMarker = "||";

// The most characters of an int in decimal, sign included.
constexpr size_t kNumberChars = 11;

// Writes `number` in decimal at `at`; returns the end.
char* PutNumber(char* at, int number) {
  return std::to_chars(at, at + kNumberChars, number).ptr;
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

void CheckColourPair(int fg, int bg) {
  if (fg < 0 || fg > 15 || bg < 0 || bg > 15) {
    RaiseError(kIllegalFunctionCall, "colour " + std::to_string(fg) + " on " + std::to_string(bg));
  }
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

void AppendAnsiColour(int fg, int bg, std::string& out) {
  const bool bright = fg >= 8;
  const int base = bright ? fg - 8 : fg;
  char sequence[kNumberChars * 2 + 8];
  char* end = sequence;
  *end++ = '\x1b';
  *end++ = '[';
  *end++ = bright ? '1' : '0';
  *end++ = ';';
  end = PutNumber(end, 30 + AnsiNumber(base));
  *end++ = ';';
  end = PutNumber(end, AnsiBackground(bg));
  *end++ = 'm';
  out.append(sequence, static_cast<size_t>(end - sequence));
}

std::string AnsiCursor(int row, int col) {
  std::string sequence;
  AppendAnsiCursor(row, col, sequence);
  return sequence;
}

void AppendAnsiCursor(int row, int col, std::string& out) {
  char sequence[kNumberChars * 2 + 4];
  char* end = sequence;
  *end++ = '\x1b';
  *end++ = '[';
  end = PutNumber(end, row);
  *end++ = ';';
  end = PutNumber(end, col);
  *end++ = 'H';
  out.append(sequence, static_cast<size_t>(end - sequence));
}

int AnsiNumber(int colour) {
  return colour >= 0 && colour <= 7 ? kAnsiOrder[static_cast<size_t>(colour)] : colour;
}

int AnsiBackground(int colour) {
  return 40 + AnsiNumber(colour >= 8 && colour <= 15 ? colour - 8 : colour);
}

}  // namespace door

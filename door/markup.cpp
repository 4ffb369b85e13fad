#include "door/markup.h"

#include <algorithm>
#include <array>

#include "door/error_numbers.h"

namespace door {
namespace {

constexpr std::string_view kMarker = "||";
constexpr int kIllegalFunctionCall = 5;

// Text-mode colour 0..7 -> the ANSI base colour number.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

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

int AnsiNumber(int colour) {
  return colour >= 0 && colour <= 7 ? kAnsiOrder[static_cast<size_t>(colour)] : colour;
}

int AnsiBackground(int colour) {
  return 40 + AnsiNumber(colour >= 8 && colour <= 15 ? colour - 8 : colour);
}

}  // namespace door

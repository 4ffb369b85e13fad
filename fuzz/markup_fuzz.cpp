// The colour markup: SplitMarkup, VisibleLength, PrintAt and PrintLiteral on a scenario
// context with a fake caller link.
//
// Input: fg, bg, row, column, mode bits, then the text.
// Properties: a bad marker or colour raises error 5 and neither the screen nor the
// caller sees anything of the call; otherwise the pieces are at most 29, their visible
// lengths add up to VisibleLength, the caller receives exactly one cursor and colour
// sequence and the text of each piece, and the local screen shows the same. A literal
// print sends no control byte of the text and no sequence the door did not make.
#include <climits>
#include <cstring>
#include <string>

#include "door/core/screen_image.h"
#include "door/runtime/errors.h"
#include "door/runtime/output.h"
#include "fuzz/fuzz_support.h"
#include "testing/harness.h"

namespace {

using door::testing::Scenario;

bool SameScreen(const door::ScreenImage& a, const door::ScreenImage& b) {
  for (int row = 1; row <= door::ScreenImage::kRows; ++row) {
    for (int col = 1; col <= door::ScreenImage::kCols; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) return false;
    }
  }
  return true;
}

// Column numbers a caller of PrintAt may pass, the odd ones included.
int ColumnFrom(uint8_t byte) {
  if (byte == 255) return INT_MAX - 2;
  if (byte == 254) return INT_MIN + 2;
  return static_cast<int>(byte % 90) - 5;
}

// Checks that row `row` from `col` shows `text` in the given colours, as far as the
// screen reaches.
void CheckShown(const door::ScreenImage& screen, int row, int col, const std::string& text, int fg,
                int bg, const std::string& what) {
  if (row < 1 || row > door::ScreenImage::kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const long long column = static_cast<long long>(col) + static_cast<long long>(i);
    if (column < 1 || column > door::ScreenImage::kCols) continue;
    const door::Cell& cell = screen.At(row, static_cast<int>(column));
    fuzz::Check(cell.ch == static_cast<unsigned char>(text[i]) && cell.fg == fg && cell.bg == bg,
                what + ": the screen does not show the text at column " + std::to_string(column));
  }
}

void PrintMarkup(Scenario& scenario, std::string_view text, int fg, int bg, int row, int col) {
  const door::ScreenImage before = scenario.ctx.screen;
  const bool remote = scenario.link != nullptr;
  std::vector<door::MarkupPiece> pieces;
  try {
    door::PrintAt(scenario.ctx, text, fg, bg, row, col);
  } catch (const door::DoorError& error) {
    fuzz::Check(error.Number() == 5, "PrintAt raised error " + std::to_string(error.Number()));
    fuzz::Check(SameScreen(before, scenario.ctx.screen), "a refused PrintAt changed the screen");
    fuzz::Check(!remote || scenario.link->Sent().empty(), "a refused PrintAt sent bytes");
    return;
  }
  fuzz::Check(fg >= 0 && fg <= 15 && bg >= 0 && bg <= 15, "PrintAt took a colour out of range");
  pieces = door::SplitMarkup(text, fg, bg);
  fuzz::Check(!pieces.empty() && pieces.size() <= door::kMaxMarkupPieces,
              "SplitMarkup gave " + std::to_string(pieces.size()) + " pieces");
  size_t visible = 0;
  std::string expectedSent;
  long long column = col;
  for (const door::MarkupPiece& piece : pieces) {
    fuzz::Check(piece.fg >= 0 && piece.fg <= 15 && piece.bg >= 0 && piece.bg <= 15,
                "a piece has a colour out of range");
    visible += piece.text.size();
    const int pieceColumn = static_cast<int>(std::min<long long>(column, INT_MAX));
    expectedSent +=
        door::AnsiCursor(row, pieceColumn) + door::AnsiColour(piece.fg, piece.bg) + piece.text;
    column += static_cast<long long>(piece.text.size());
  }
  fuzz::Check(static_cast<int>(visible) == door::VisibleLength(text),
              "VisibleLength differs from the pieces' visible text");
  fuzz::Check(visible <= text.size(), "the pieces hold more text than the markup");
  if (col >= 1 && col <= door::ScreenImage::kCols) {
    // A later piece overwrites an earlier one only when a column is reached twice,
    // which never happens: pieces follow each other left to right.
    column = col;
    for (const door::MarkupPiece& piece : pieces) {
      CheckShown(scenario.ctx.screen, row, static_cast<int>(column), piece.text, piece.fg, piece.bg,
                 "PrintAt");
      column += static_cast<long long>(piece.text.size());
    }
  }
  if (remote) {
    fuzz::Check(scenario.link->Sent() == expectedSent,
                "PrintAt sent other bytes than one cursor, one colour and the text per piece");
  }
}

void PrintLiteralText(Scenario& scenario, std::string_view text, int fg, int bg, int row, int col) {
  try {
    door::PrintLiteral(scenario.ctx, text, fg, bg, row, col);
  } catch (const door::DoorError& error) {
    fuzz::Check(error.Number() == 5 && (fg < 0 || fg > 15 || bg < 0 || bg > 15),
                "PrintLiteral raised error " + std::to_string(error.Number()));
    return;
  }
  std::string shown(text);
  for (char& c : shown) {
    if (fuzz::IsControl(static_cast<unsigned char>(c))) c = '?';
  }
  if (col >= 1 && col <= door::ScreenImage::kCols) {
    CheckShown(scenario.ctx.screen, row, col, shown, fg, bg, "PrintLiteral");
  }
  if (scenario.link != nullptr) {
    const std::string& sent = scenario.link->Sent();
    fuzz::Check(sent == door::AnsiCursor(row, col) + door::AnsiColour(fg, bg) + shown,
                "PrintLiteral sent other bytes than one cursor, one colour and the text");
    fuzz::CheckOnlyDoorSequences(sent, "PrintLiteral");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("markup", [&] {
    fuzz::InputReader input(data, size);
    const int fg = input.Byte() % 18;  // 16 and 17 are out of range
    const int bg = input.Byte() % 18;
    const int row = input.Byte() % 28;  // 0, 26 and 27 are off the screen
    const int col = ColumnFrom(input.Byte());
    const uint8_t mode = input.Byte();
    const std::string_view text = input.Rest();
    Scenario scenario(door::WallTime{2026, 3, 10, 14, 0, 0, 0}, (mode & 1) != 0);
    if (mode & 2) {
      PrintLiteralText(scenario, text, fg, bg, row, col);
    } else {
      PrintMarkup(scenario, text, fg, bg, row, col);
    }
  });
  return 0;
}

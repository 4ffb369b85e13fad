#include "door/core/text_block.h"

#include <algorithm>
#include <utility>

#include "door/core/caller_stream.h"
#include "door/core/markup.h"

namespace door {
namespace {

// The cells a piece of `length` characters at (row, col) lands on (what
// ScreenImage::Write keeps of it), as [first, end) in reading order; empty when none.
std::pair<size_t, size_t> PieceCells(int row, int col, size_t length) {
  if (row < 1 || row > ScreenImage::kRows || length == 0) return {0, 0};
  const int64_t first = std::max<int64_t>(col, 1);
  const int64_t last =
      std::min<int64_t>(int64_t{col} + static_cast<int64_t>(length) - 1, ScreenImage::kCols);
  if (first > last) return {0, 0};
  const auto rowStart = static_cast<size_t>((row - 1) * ScreenImage::kCols);
  return {rowStart + static_cast<size_t>(first - 1), rowStart + static_cast<size_t>(last)};
}

}  // namespace

TextBlock::TextBlock(const std::vector<BlockText>& texts) {
  pieces_.reserve(texts.size());
  for (const BlockText& item : texts) {
    CheckColourPair(item.fg, item.bg);
    MarkupViews views;
    SplitMarkupViews(item.text, item.fg, item.bg, views);
    int column = item.col;
    for (size_t i = 0; i < views.count; ++i) {
      const MarkupView& view = views.pieces[i];
      pieces_.push_back(Piece{item.row, column, view.fg, view.bg, std::string(view.text)});
      column = ColumnAfter(column, view.text.size());
    }
  }
  std::vector<std::pair<size_t, size_t>> cells;
  for (const Piece& piece : pieces_) {
    picture_.Write(piece.row, piece.col, piece.text, piece.fg, piece.bg);
    const auto range = PieceCells(piece.row, piece.col, piece.text.size());
    if (range.first < range.second) cells.push_back(range);
  }
  // The covered cells as few runs as they make: overlapping and touching ranges merged.
  std::sort(cells.begin(), cells.end());
  for (const auto& [first, end] : cells) {
    if (!cells_.empty() && first <= static_cast<size_t>(cells_.back().at) + cells_.back().count) {
      const size_t runEnd = std::max<size_t>(cells_.back().at + cells_.back().count, end);
      cells_.back().count = static_cast<uint16_t>(runEnd - cells_.back().at);
    } else {
      cells_.push_back(CellRun{static_cast<uint16_t>(first), static_cast<uint16_t>(end - first)});
    }
  }
  // The default stream: no piece depends on the one before.
  CallerTerminal cp437;
  CallerTerminal utf8;
  utf8.charset = CallerCharset::Utf8;
  size_t textBytes = 0;
  for (const Piece& piece : pieces_) textBytes += piece.text.size();
  cp437Bytes_.reserve(textBytes + pieces_.size() * 20);
  utf8Bytes_.reserve(textBytes * 3 + pieces_.size() * 20);
  for (const Piece& piece : pieces_) {
    AppendPiece(cp437, piece.row, piece.col, piece.fg, piece.bg, piece.text, cp437Bytes_);
    AppendPiece(utf8, piece.row, piece.col, piece.fg, piece.bg, piece.text, utf8Bytes_);
  }
}

void TextBlock::WriteOnto(ScreenImage& image) const {
  if (pieces_.empty()) return;  // nothing written: not even the cursor moves
  image.CopyCells(picture_, cells_);
}

}  // namespace door

#include "door/core/text_block.h"

#include "door/core/caller_stream.h"
#include "door/core/markup.h"

namespace door {

TextBlock::TextBlock(const std::vector<BlockText>& texts) {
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
  CallerStream stream;  // the default stream: no piece depends on the one before
  for (const Piece& piece : pieces_) {
    AppendPiece(stream, CallerCharset::Cp437, piece.row, piece.col, piece.fg, piece.bg, piece.text,
                cp437Bytes_);
    AppendPiece(stream, CallerCharset::Utf8, piece.row, piece.col, piece.fg, piece.bg, piece.text,
                utf8Bytes_);
  }
}

}  // namespace door

// A fixed set of texts drawn again and again as one picture (the play screen's frame and
// labels). The markup is split and checked once, and the caller's bytes of the default
// stream are built once for each character set, so drawing the set again costs a copy
// instead of a hundred pieces. Pure: no screen, no link (door/runtime/output.h PrintBlock prints
// one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/core/caller_charset.h"
#include "door/core/screen_image.h"

namespace door {

// One text of a block: a markup text at (row, col) in fg on bg, as PrintAt takes it.
struct BlockText {
  int row = 0;
  int col = 0;
  std::string text;
  int fg = 0;
  int bg = 0;
};

class TextBlock {
 public:
  // One piece of the picture: the markup already split, its column where PrintAt puts it.
  struct Piece {
    int row = 0;
    int col = 0;
    int fg = 0;
    int bg = 0;
    std::string text;
  };

  // Splits every text into its pieces. A colour outside 0..15 or a bad marker raises
  // error 5, as printing the text would.
  explicit TextBlock(const std::vector<BlockText>& texts);

  const std::vector<Piece>& Pieces() const { return pieces_; }
  // Every piece's bytes of the default stream, one after the other: exactly what printing
  // the texts one by one sends (each piece's cursor, colour and text).
  std::string_view DefaultStream(CallerCharset charset) const {
    return charset == CallerCharset::Utf8 ? utf8Bytes_ : cp437Bytes_;
  }
  // Leaves `image` as writing every piece on it in turn does (cells, cursor, colours),
  // with a block copy of the cells the pieces cover.
  void WriteOnto(ScreenImage& image) const;

 private:
  std::vector<Piece> pieces_;
  ScreenImage picture_;         // every piece written on a blank image
  std::vector<CellRun> cells_;  // the cells the pieces cover, in runs
  std::string cp437Bytes_;
  std::string utf8Bytes_;
};

}  // namespace door

/*
 * Keeps a print position and a colour pair and turns text into single-cell writes on a screen
 * image. Plain, positioned and echoed text all pass through Print, so wrapping is decided in one
 * place and scrolling in NewLine. Printing changes only the image; WaitKey calls the function that
 * shows it, just before asking for a key.
 */
#include "editor/teletype.h"

#include <utility>

namespace editor {

using door::ScreenImage;

bool IsEnterKey(const door::LocalKey& key) {
  return key == "\r" || key == "\n";
}

bool IsBackspaceKey(const door::LocalKey& key) {
  return key == "\b" || key == "\x7f";
}

bool IsTypeableKey(const door::LocalKey& key) {
  if (key.size() != 1) return false;
  const unsigned char c = static_cast<unsigned char>(key[0]);
  return c >= 32 && c <= 126;
}

Teletype::Teletype(ScreenImage& image, KeySource& keys, std::function<void()> present)
    : image_(image), keys_(keys), present_(std::move(present)) {}

void Teletype::SetColours(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
}

void Teletype::Clear() {
  image_.Clear(fg_, bg_);
  Locate(1, 1);
}

void Teletype::Locate(int row, int col) {
  row_ = row < 1 ? 1 : (row > ScreenImage::kRows ? ScreenImage::kRows : row);
  col_ = col < 1 ? 1 : (col > ScreenImage::kCols ? ScreenImage::kCols : col);
  ShowCursor();
}

void Teletype::Print(std::string_view text) {
  for (char c : text) {
    // `col_` may rest at 81 after a character in column 80. The wrap waits for the next character,
    // so a PrintLine of exactly 80 characters from column 1 moves down one row, not two.
    if (col_ > ScreenImage::kCols) NewLine();
    image_.Write(row_, col_, std::string_view(&c, 1), fg_, bg_);
    ++col_;
  }
  ShowCursor();
}

void Teletype::PrintLine(std::string_view text) {
  Print(text);
  NewLine();
}

// Only the colours are restored; the print position stays behind the printed text.
void Teletype::PrintAt(int row, int col, std::string_view text, int fg, int bg) {
  const int keepFg = fg_;
  const int keepBg = bg_;
  SetColours(fg, bg);
  Locate(row, col);
  Print(text);
  SetColours(keepFg, keepBg);
}

std::string Teletype::Ask(std::string_view question) {
  Print(question);
  return AskPlain("? ");
}

std::string Teletype::AskPlain(std::string_view text) {
  Print(text);
  std::string typed;
  for (;;) {
    const door::LocalKey key = WaitKey();
    if (IsEnterKey(key)) break;
    if (IsBackspaceKey(key)) {
      if (typed.empty()) continue;
      typed.pop_back();
      // The echo never wraps, so the character to erase is always one column back on the same row.
      --col_;
      image_.Write(row_, col_, " ", fg_, bg_);
      ShowCursor();
      continue;
    }
    // The typed line stays on its row: a character that would reach past column 80 is
    // refused like any key that means nothing here.
    if (!IsTypeableKey(key) || col_ > ScreenImage::kCols) continue;
    typed += key;
    Print(key);
  }
  NewLine();
  return typed;
}

door::LocalKey Teletype::WaitKey() {
  ShowCursor();
  if (present_) present_();
  return keys_.NextKey();
}

void Teletype::NewLine() {
  col_ = 1;
  if (row_ == ScreenImage::kRows) {
    ScrollUp();
  } else {
    ++row_;
  }
  ShowCursor();
}

void Teletype::ScrollUp() {
  // Copied from the top down, so each row is read before it is overwritten. Moved cells keep their
  // colours, while the freed bottom row takes the current ones.
  for (int row = 1; row < ScreenImage::kRows; ++row) {
    for (int col = 1; col <= ScreenImage::kCols; ++col) {
      const door::Cell& below = image_.At(row + 1, col);
      const char ch = static_cast<char>(below.ch);
      image_.Write(row, col, std::string_view(&ch, 1), below.fg, below.bg);
    }
  }
  image_.Write(ScreenImage::kRows, 1, std::string(ScreenImage::kCols, ' '), fg_, bg_);
}

void Teletype::ShowCursor() {
  image_.SetCursor(row_, col_ > ScreenImage::kCols ? ScreenImage::kCols : col_);
}

}  // namespace editor

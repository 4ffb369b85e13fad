// A text console on an 80x25 screen image, as the editor sees it: text printed line
// after line goes down the screen and scrolls at the bottom, positioned coloured
// prints, and typed-line questions that echo and let Backspace edit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "door/core/screen_image.h"
#include "editor/key_source.h"

namespace editor {

// Key codes of the local keyboard.
inline constexpr char kEnter = '\r';
inline constexpr char kEscape = 27;
bool IsEnterKey(const door::LocalKey& key);
bool IsBackspaceKey(const door::LocalKey& key);
// One printable 7-bit character (32..126): the only characters the editor accepts.
bool IsTypeableKey(const door::LocalKey& key);

class Teletype {
 public:
  // `present` shows the image (the console mirror); it runs before every key wait.
  Teletype(door::ScreenImage& image, KeySource& keys, std::function<void()> present);

  // The colours of everything printed from now on.
  void SetColours(int fg, int bg);
  // Clears the screen to the current background; the cursor goes home.
  void Clear();
  // Moves the print position (rows and columns from 1).
  void Locate(int row, int col);
  int Row() const { return row_; }
  int Column() const { return col_; }

  // Prints at the print position in the current colours; text running past column 80
  // goes on at the start of the next row.
  void Print(std::string_view text);
  // Prints and then goes to the start of the next row, scrolling at the bottom.
  void PrintLine(std::string_view text = {});
  // Prints at (row, col) in the given colours; the current colours stay.
  void PrintAt(int row, int col, std::string_view text, int fg, int bg);

  // A typed-line question: prints the text followed by "? ", echoes what is typed
  // (printable 7-bit characters only, as far as the row has room), Backspace edits,
  // Enter ends it and goes to the next row. Returns the typed line.
  std::string Ask(std::string_view question);
  // The same without the "? " ("Press any key...").
  std::string AskPlain(std::string_view text);

  // Shows the image and waits for one key.
  door::LocalKey WaitKey();

 private:
  void NewLine();
  void ScrollUp();
  void ShowCursor();

  door::ScreenImage& image_;
  KeySource& keys_;
  std::function<void()> present_;
  int fg_ = 7;
  int bg_ = 0;
  int row_ = 1;
  int col_ = 1;
};

}  // namespace editor

// Test doubles for the editor: keys from a script, the teletype on a screen image.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "door/core/screen_image.h"
#include "editor/key_source.h"
#include "editor/teletype.h"

namespace editor::testing {

// Thrown when the editor waits for a key the script does not have; deliberately not a
// std::exception, so the editor's own failure handling cannot swallow it.
struct OutOfKeys {};

class ScriptedKeys final : public KeySource {
 public:
  // One key per character.
  void Type(std::string_view text) {
    for (char c : text) keys_.emplace_back(1, c);
  }
  void Press(door::LocalKey key) { keys_.push_back(std::move(key)); }
  door::LocalKey NextKey() override {
    if (keys_.empty()) throw OutOfKeys{};
    door::LocalKey key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool Done() const { return keys_.empty(); }

 private:
  std::deque<door::LocalKey> keys_;
};

struct EditorScreen {
  door::ScreenImage image;
  ScriptedKeys keys;
  int presents = 0;
  Teletype teletype{image, keys, [this] { ++presents; }};

  std::string Text(int row, int col, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(image.At(row, col + i).ch);
    return text;
  }
  // A row without its trailing blanks.
  std::string Row(int row) const {
    std::string text = Text(row, 1, door::ScreenImage::kCols);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

}  // namespace editor::testing

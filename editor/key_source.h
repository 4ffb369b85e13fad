// Where the editor's keys come from: the local keyboard of the console, waited for
// with poll() on the console's descriptor (the editor has no caller and no tick).
#pragma once

#include <deque>
#include <functional>

#include "door/ports/console.h"

namespace editor {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key is pressed and returns it (one character, or two for function
  // and cursor keys: character 0 then the PC scan code). Raises an error when the
  // keyboard is gone.
  virtual door::LocalKey NextKey() = 0;
};

// Keys of the console. An Escape that arrives with more bytes right behind it begins a
// key the console could not name (an unknown cursor or function key, Alt with a key):
// the whole sequence is dropped, so only a lone Escape reaches the editor as Escape.
class ConsoleKeySource final : public KeySource {
 public:
  // `beforeWait` runs each time before the source blocks (to show the screen, which a
  // resize of the terminal may ask to redraw).
  explicit ConsoleKeySource(door::LocalConsole& console, std::function<void()> beforeWait = {})
      : console_(console), beforeWait_(std::move(beforeWait)) {}
  door::LocalKey NextKey() override;

 private:
  door::LocalKey WaitForKey();
  // The next key if one is there already, else an empty key. Never blocks.
  door::LocalKey KeyWaitingNow();
  void DropEscapeSequence();

  door::LocalConsole& console_;
  std::function<void()> beforeWait_;
  std::deque<door::LocalKey> waiting_;
};

}  // namespace editor

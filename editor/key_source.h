// Where the editor's keys come from: the local keyboard of the console, waited for
// with poll() on the console's descriptor (the editor has no caller and no tick).
#pragma once

#include "door/console.h"

namespace editor {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key is pressed and returns it (one character, or two for function
  // and cursor keys: character 0 then the PC scan code). Raises an error when the
  // keyboard is gone.
  virtual door::LocalKey NextKey() = 0;
};

class ConsoleKeySource final : public KeySource {
 public:
  explicit ConsoleKeySource(door::LocalConsole& console) : console_(console) {}
  door::LocalKey NextKey() override;

 private:
  door::LocalConsole& console_;
};

}  // namespace editor

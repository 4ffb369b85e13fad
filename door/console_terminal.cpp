#include "door/console.h"

namespace door {

// Placeholder until the ncurses console lands: no terminal console yet, so callers fall
// back to headless.
std::unique_ptr<LocalConsole> MakeTerminalConsole() {
  return nullptr;
}

}  // namespace door

// The local console on a terminal: the screen image mirrored with ncursesw, and the
// sysop's keyboard.
#pragma once

#include <memory>

#include "door/ports/console.h"

namespace door {

// ncursesw on the door's controlling terminal (standard input/output). Code page 437
// is shown as Unicode glyphs (ASCII stand-ins without a UTF-8 locale); a terminal
// smaller than 80x25 shows what fits. Returns nullptr when stdin/stdout are not a tty
// (ncursesw is then never loaded), when ncursesw cannot be loaded (dlopen,
// door/platform/curses_library.h), or when the terminal type has no description. Sets the
// process locale from the environment (setlocale(LC_ALL, "")).
std::unique_ptr<LocalConsole> MakeTerminalConsole();

}  // namespace door

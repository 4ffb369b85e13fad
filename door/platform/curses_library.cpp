/*
 * Opens the wide-character ncurses at run time and fills the struct's pointers by symbol name. One
 * failed look-up makes the whole load fail, so callers may use the pointers only after true.
 */
#include "door/platform/curses_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace door {

bool CursesLibrary::Load() {
  // The terminal functions (setupterm, cur_term, ...) live in libtinfo, which the library
  // brings with it; a look-up in the library's handle finds them there too.
  void* library = dlopen("libncursesw.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  bool complete = true;
  // The cast takes its type from the member passed in, so the header's declaration decides it. A
  // null result turns complete false for good, though later look-ups still run.
  const auto find = [&](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(library, name));
    complete = complete && pointer != nullptr;
  };
  find(setupterm, "setupterm");
  find(del_curterm, "del_curterm");
  find(newterm, "newterm");
  find(set_term, "set_term");
  find(delscreen, "delscreen");
  find(endwin, "endwin");
  find(set_escdelay, "set_escdelay");
  find(raw, "raw");
  find(noecho, "noecho");
  find(nonl, "nonl");
  find(keypad, "keypad");
  find(nodelay, "nodelay");
  find(leaveok, "leaveok");
  find(clearok, "clearok");
  find(has_colors, "has_colors");
  find(start_color, "start_color");
  find(init_pair, "init_pair");
  find(werase, "werase");
  find(wmove, "wmove");
  find(wadd_wch, "wadd_wch");
  find(wrefresh, "wrefresh");
  find(wgetch, "wgetch");
  find(wget_wch, "wget_wch");
  find(setcchar, "setcchar");
  // For a variable, dlsym gives its address, so these are read through the pointer and show the
  // library's current value.
  find(standardScreen, "stdscr");
  find(screenLines, "LINES");
  find(screenColumns, "COLS");
  find(colourCount, "COLORS");
  find(colourPairCount, "COLOR_PAIRS");
  find(currentTerminal, "cur_term");
  return complete;
}

}  // namespace door

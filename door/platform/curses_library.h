// The ncursesw functions the terminal console uses, loaded (dlopen) only when a console
// is attached: a call from a board, which has none, never loads a curses library.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS  // only the functions: stdscr, LINES and the others come from Load
#include <curses.h>
#include <term.h>

namespace door {

// Every function and variable is looked up by name once the library is loaded. A
// missing library, function or variable leaves the console out (no terminal console),
// as a terminal type without a description does. The library stays loaded for the rest
// of the process (ncurses keeps the terminal's state in it).
struct CursesLibrary {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
  decltype(&::newterm) newterm = nullptr;
  decltype(&::set_term) set_term = nullptr;
  decltype(&::delscreen) delscreen = nullptr;
  decltype(&::endwin) endwin = nullptr;
  decltype(&::set_escdelay) set_escdelay = nullptr;
  decltype(&::raw) raw = nullptr;
  decltype(&::noecho) noecho = nullptr;
  decltype(&::nonl) nonl = nullptr;
  decltype(&::keypad) keypad = nullptr;
  decltype(&::nodelay) nodelay = nullptr;
  decltype(&::leaveok) leaveok = nullptr;
  decltype(&::clearok) clearok = nullptr;
  decltype(&::has_colors) has_colors = nullptr;
  decltype(&::start_color) start_color = nullptr;
  decltype(&::init_pair) init_pair = nullptr;
  decltype(&::werase) werase = nullptr;
  decltype(&::wmove) wmove = nullptr;
  decltype(&::wadd_wch) wadd_wch = nullptr;
  decltype(&::wrefresh) wrefresh = nullptr;
  decltype(&::wgetch) wgetch = nullptr;
  decltype(&::wget_wch) wget_wch = nullptr;
  decltype(&::setcchar) setcchar = nullptr;
  // The library's variables (stdscr, LINES, COLS, COLORS, COLOR_PAIRS, cur_term).
  WINDOW** standardScreen = nullptr;
  int* screenLines = nullptr;
  int* screenColumns = nullptr;
  int* colourCount = nullptr;
  int* colourPairCount = nullptr;
  TERMINAL** currentTerminal = nullptr;

  // Loads libncursesw and looks everything up; false when anything is missing.
  bool Load();
};

}  // namespace door

// The local console on a real terminal, through ncursesw.
#include "door/platform/console_terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>

#include "door/core/cp437.h"
#include "door/platform/curses_library.h"

namespace door {
namespace {

// Text-mode colour 0..7 -> the curses colour number (curses counts in ANSI order).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// How the 16 foregrounds on 8 backgrounds are shown with the colours the terminal has.
enum class ColourMode {
  Full,            // 16 colours, one pair per foreground/background combination
  BoldBright,      // 8 colours, bright foregrounds as A_BOLD, one pair per base combination
  ForegroundOnly,  // too few pairs: foregrounds on black, other backgrounds reversed
  None,            // no colour at all: bright as bold, a coloured background reversed
};

struct KeyName {
  int code;
  char scanCode;  // the PC scan code sent after character 0
};

// ncurses key codes -> the two-character PC key codes ("\0" + scan code).
constexpr KeyName kKeyTable[] = {
    {KEY_UP, 'H'},       {KEY_DOWN, 'P'},     {KEY_LEFT, 'K'}, {KEY_RIGHT, 'M'}, {KEY_HOME, 'G'},
    {KEY_END, 'O'},      {KEY_DC, 'S'},       {KEY_IC, 'R'},   {KEY_PPAGE, 'I'}, {KEY_NPAGE, 'Q'},
    {KEY_F(1), ';'},     {KEY_F(2), '<'},     {KEY_F(3), '='}, {KEY_F(4), '>'},  {KEY_F(5), '?'},
    {KEY_F(6), '@'},     {KEY_F(7), 'A'},     {KEY_F(8), 'B'}, {KEY_F(9), 'C'},  {KEY_F(10), 'D'},
    {KEY_F(11), '\x85'}, {KEY_F(12), '\x86'}, {KEY_A1, 'G'},   {KEY_C1, 'O'},    {KEY_A3, 'I'},
    {KEY_C3, 'Q'},       {KEY_B2, 'L'},
};

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

class TerminalConsole final : public LocalConsole {
 public:
  TerminalConsole(const CursesLibrary& curses, SCREEN* screen) : c_(curses), screen_(screen) {
    unicode_ = LocaleIsUtf8();
    c_.set_escdelay(25);  // a lone Escape is a key after 25 ms, not a whole second
    c_.raw();             // Ctrl-C and Ctrl-Z are keys
    c_.noecho();
    c_.nonl();  // Enter arrives as carriage return
    c_.keypad(Screen(), TRUE);
    c_.nodelay(Screen(), TRUE);
    c_.leaveok(Screen(), FALSE);
    SetUpColours();
    c_.werase(Screen());
  }
  ~TerminalConsole() override {
    Restore();
    c_.delscreen(screen_);
  }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Present(const ScreenImage& image) override {
    if (restored_) return;
    if (!redrawAll_ && drawnVersion_ == image.Version()) return;
    if (redrawAll_) c_.clearok(Screen(), TRUE);
    const int rows = std::min(*c_.screenLines, ScreenImage::kRows);
    const int cols = std::min(*c_.screenColumns, ScreenImage::kCols);
    for (int row = 1; row <= rows; ++row) {
      for (int col = 1; col <= cols; ++col) DrawCell(row, col, image.At(row, col));
    }
    const int cursorRow = std::min(image.CursorRow(), rows);
    const int cursorCol = std::min(image.CursorCol(), cols);
    c_.wmove(Screen(), cursorRow - 1, cursorCol - 1);
    c_.wrefresh(Screen());
    drawnVersion_ = image.Version();
    redrawAll_ = false;
  }

  LocalKey ReadKey() override {
    // Take everything ncurses has gathered, so that no key is left inside it while the
    // door blocks on the descriptor.
    for (;;) {
      if (restored_) break;
      LocalKey mapped;
      if (unicode_) {
        wint_t key = 0;
        const int kind = c_.wget_wch(Screen(), &key);
        if (kind == ERR) break;
        mapped = kind == KEY_CODE_YES ? MapKeyCode(static_cast<int>(key))
                                      : MapCharacter(static_cast<wchar_t>(key));
      } else {
        // Without a UTF-8 locale the terminal's bytes are taken as they come.
        const int key = c_.wgetch(Screen());
        if (key == ERR) break;
        mapped = key >= KEY_MIN ? MapKeyCode(key) : MapByte(key);
      }
      if (!mapped.empty()) keys_.push_back(std::move(mapped));
    }
    if (keys_.empty()) return {};
    LocalKey next = std::move(keys_.front());
    keys_.pop_front();
    return next;
  }

  int PollFd() const override { return STDIN_FILENO; }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    c_.endwin();
  }

  bool HasTerminal() const override { return true; }

 private:
  void SetUpColours() {
    if (!c_.has_colors() || c_.start_color() == ERR) {
      mode_ = ColourMode::None;
      return;
    }
    const int freePairs = *c_.colourPairCount - 1;  // pair 0 is fixed
    if (*c_.colourCount >= 16 && freePairs >= 128) {
      mode_ = ColourMode::Full;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          c_.init_pair(static_cast<short>(1 + bg * 16 + fg), CursesColour(fg),
                       kCursesColour[static_cast<size_t>(bg)]);
        }
      }
    } else if (freePairs >= 63) {
      // 64 base combinations; light grey on black is the fixed pair 0 when pairs are short.
      mode_ = ColourMode::BoldBright;
      whiteOnBlackIsPairZero_ = freePairs < 64;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          const int pair = BaseCombinationPair(fg, bg);
          if (pair == 0) continue;
          c_.init_pair(static_cast<short>(pair), kCursesColour[static_cast<size_t>(fg)],
                       kCursesColour[static_cast<size_t>(bg)]);
        }
      }
    } else if (freePairs >= 8) {
      mode_ = ColourMode::ForegroundOnly;
      for (int fg = 0; fg < 8; ++fg) {
        c_.init_pair(static_cast<short>(1 + fg), kCursesColour[static_cast<size_t>(fg)],
                     COLOR_BLACK);
      }
    } else {
      mode_ = ColourMode::None;
    }
  }

  static short CursesColour(int colour) {
    const short base = kCursesColour[static_cast<size_t>(colour & 7)];
    return static_cast<short>(colour >= 8 ? base + 8 : base);
  }

  int BaseCombinationPair(int fg, int bg) const {
    if (whiteOnBlackIsPairZero_) {
      const int index = bg * 8 + fg;       // 0..63
      const int whiteOnBlack = 0 * 8 + 7;  // text-mode 7 on 0
      if (index == whiteOnBlack) return 0;
      return index < whiteOnBlack ? index + 1 : index;
    }
    return 1 + bg * 8 + fg;
  }

  // The curses attributes and pair for a cell's colours. A background above 7 shows as
  // the background 8 below it (8, the title screen's, as black).
  void Attributes(const Cell& cell, attr_t& attributes, short& pair) const {
    const int fg = cell.fg & 15;
    const int bg = cell.bg & 7;
    attributes = A_NORMAL;
    pair = 0;
    switch (mode_) {
      case ColourMode::Full:
        pair = static_cast<short>(1 + bg * 16 + fg);
        break;
      case ColourMode::BoldBright:
        pair = static_cast<short>(BaseCombinationPair(fg & 7, bg));
        if (fg >= 8) attributes |= A_BOLD;
        break;
      case ColourMode::ForegroundOnly:
        pair = static_cast<short>(1 + (fg & 7));
        if (fg >= 8) attributes |= A_BOLD;
        if (bg != 0) attributes |= A_REVERSE;
        break;
      case ColourMode::None:
        if (fg >= 8) attributes |= A_BOLD;
        if (bg != 0) attributes |= A_REVERSE;
        break;
    }
  }

  void DrawCell(int row, int col, const Cell& cell) {
    wchar_t glyph[2] = {0, 0};
    glyph[0] = unicode_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch))
                        : static_cast<wchar_t>(Cp437AsciiStandIn(cell.ch));
    attr_t attributes = A_NORMAL;
    short pair = 0;
    Attributes(cell, attributes, pair);
    cchar_t shown{};
    c_.setcchar(&shown, glyph, attributes, pair, nullptr);
    // The bottom-right cell of the terminal cannot advance the cursor; ncurses reports
    // that as an error although the cell is drawn.
    if (c_.wmove(Screen(), row - 1, col - 1) != ERR) c_.wadd_wch(Screen(), &shown);
  }

  LocalKey MapKeyCode(int code) {
    if (code == KEY_RESIZE) {
      redrawAll_ = true;
      return {};
    }
    if (code == KEY_BACKSPACE) return "\b";
    if (code == KEY_ENTER) return "\r";
    for (const KeyName& name : kKeyTable) {
      if (name.code == code) return LocalKey{'\0', name.scanCode};
    }
    return {};  // a key the door has no code for
  }

  static LocalKey MapByte(int byte) {
    if (byte == 127) return "\b";  // what most terminals send for Backspace
    if (byte == '\n') return "\r";
    return LocalKey(1, static_cast<char>(byte));
  }

  static LocalKey MapCharacter(wchar_t character) {
    if (character < 128) return MapByte(static_cast<int>(character));
    for (int byte = 128; byte < 256; ++byte) {
      if (static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(byte))) == character) {
        return LocalKey(1, static_cast<char>(byte));
      }
    }
    return {};  // no code page 437 character for it
  }

  WINDOW* Screen() const { return *c_.standardScreen; }

  CursesLibrary c_;  // the loaded library's functions
  SCREEN* screen_;
  bool unicode_ = false;
  bool restored_ = false;
  bool redrawAll_ = true;
  bool whiteOnBlackIsPairZero_ = false;
  ColourMode mode_ = ColourMode::None;
  uint64_t drawnVersion_ = 0;
  std::deque<LocalKey> keys_;
};

}  // namespace

std::unique_ptr<LocalConsole> MakeTerminalConsole() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
  // Only now, with a terminal to show it on, is ncurses loaded.
  CursesLibrary curses;
  if (!curses.Load()) return nullptr;
  std::setlocale(LC_ALL, "");
  // A terminal type without a description makes newterm fail and leak its half-built
  // screen; setupterm answers the same question cleanly.
  int setupError = 0;
  if (curses.setupterm(nullptr, STDOUT_FILENO, &setupError) != OK) return nullptr;
  curses.del_curterm(*curses.currentTerminal);
  SCREEN* screen = curses.newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  curses.set_term(screen);
  return std::make_unique<TerminalConsole>(curses, screen);
}

}  // namespace door

// What the caller's terminal is sent, as plain values in the door context, and the
// switches that choose it. The operations are in door/runtime/caller_terminal.h.
#pragma once

#include <optional>
#include <string_view>

#include "door/core/caller_charset.h"

namespace door {

// CTerm's music modes: 2 plays ESC [ M music too (and loses Delete Line), 1 is its default.
inline constexpr std::string_view kCtermMusicModeM = "\x1b[=2M";
inline constexpr std::string_view kCtermMusicModeDefault = "\x1b[=1M";

struct CallerTerminal {
  CallerCharset charset = CallerCharset::Cp437;
  bool music = true;  // ANSI music texts are sent
  // The caller's screen is known to be exactly 80 columns wide, so text that reaches
  // column 80 goes on at the start of the next row (the compact stream may count on it).
  // Not known by default: nothing the door is told today gives the width.
  bool widthIsEighty = false;
  // The terminal answered the device attributes question as a CTerm terminal (SyncTERM
  // and its kin) under /AUTO: it plays ANSI music, but ESC [ M only in its music mode 2.
  bool cterm = false;
  bool ctermMusicModeSet = false;  // ESC [ = 2 M was sent; ESC [ = 1 M is owed at the end
  // The caller's screen size when known: what the terminal answered under /AUTO, else
  // what the drop file says (BBSDEV.DRP).
  std::optional<int> columns;
  std::optional<int> rows;
};

// The switches: /CP437, /UTF8, /CHARSET=NAME or /AUTO (the last one given counts; none:
// the drop file's character set, else code page 437), /MUSIC or /NOMUSIC (likewise;
// without either, music goes to a code page 437 terminal only, and under /AUTO to a
// CTerm terminal only), /NOTELNET (no option negotiation on a telnet line), /COMPACT
// (only the cursor moves and colour changes that change something,
// door/core/caller_stream.h).
struct CallerTerminalSwitches {
  enum class Charset { Cp437, Utf8, Ask };
  std::optional<Charset> charset;
  std::optional<bool> music;
  bool telnetNegotiation = true;
  bool compact = false;
};

}  // namespace door

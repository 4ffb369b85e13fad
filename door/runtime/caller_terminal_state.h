// The switches that choose what the caller's terminal is sent, and the CTerm music modes.
// What the door knows of the terminal is the one CallerTerminal of the door context
// (door/core/caller_terminal.h); the operations are in door/runtime/caller_terminal.h.
#pragma once

#include <optional>
#include <string_view>

#include "door/core/caller_charset.h"
#include "door/core/caller_terminal.h"

namespace door {

// CTerm's music modes: 2 plays ESC [ M music too (and loses Delete Line), 1 is its default.
inline constexpr std::string_view kCtermMusicModeM = "\x1b[=2M";
inline constexpr std::string_view kCtermMusicModeDefault = "\x1b[=1M";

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

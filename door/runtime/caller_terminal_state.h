// What the caller's terminal is sent, as plain values in the door context, and the
// switches that choose it. The operations are in door/runtime/caller_terminal.h.
#pragma once

#include <optional>

#include "door/core/caller_charset.h"

namespace door {

struct CallerTerminal {
  CallerCharset charset = CallerCharset::Cp437;
  bool music = true;  // ANSI music texts are sent
  // The caller's screen is known to be exactly 80 columns wide, so text that reaches
  // column 80 goes on at the start of the next row (the compact stream may count on it).
  // Not known by default: nothing the door is told today gives the width.
  bool widthIsEighty = false;
};

// The switches: /CP437, /UTF8 or /AUTO (the last one given counts), /MUSIC or /NOMUSIC
// (likewise; without either, music goes to a code page 437 terminal only), /NOTELNET (no
// option negotiation on a telnet line), /COMPACT (only the cursor moves and colour
// changes that change something, door/core/caller_stream.h).
struct CallerTerminalSwitches {
  enum class Charset { Cp437, Utf8, Ask };
  Charset charset = Charset::Cp437;
  std::optional<bool> music;
  bool telnetNegotiation = true;
  bool compact = false;
};

}  // namespace door

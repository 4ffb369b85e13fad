// What the caller's terminal is sent: its character set, and whether ANSI music goes to
// it. Chosen at start-up by switches (or by asking the terminal, see terminal_probe.h)
// and kept in the door context for the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/caller_charset.h"

namespace door {

class DoorContext;

struct CallerTerminal {
  CallerCharset charset = CallerCharset::Cp437;
  bool music = true;  // ANSI music texts are sent
};

// The switches that choose it: /CP437, /UTF8 or /AUTO (the last one given counts),
// /MUSIC or /NOMUSIC (likewise; without either, music goes to a code page 437 terminal
// only), /NOTELNET (no option negotiation on a telnet line).
struct CallerTerminalSwitches {
  enum class Charset { Cp437, Utf8, Ask };
  Charset charset = Charset::Cp437;
  std::optional<bool> music;
  bool telnetNegotiation = true;
};

// Takes one of those switches (already in upper case); false when it is none of them.
bool TakeCallerTerminalSwitch(std::string_view upper, CallerTerminalSwitches& switches);

// Sets the caller's terminal up once the link is open: asks the terminal when /AUTO
// says so, then fixes the character set of the door's output and of the caller's keys,
// and the music. Nothing happens in local mode.
void SetUpCallerTerminal(DoorContext& ctx, const CallerTerminalSwitches& switches);

// The bytes of a text of code page 437 characters as the caller's terminal takes them.
std::string CallerText(const CallerTerminal& terminal, std::string_view text);

// Sends an ANSI music text (ESC [ ... SO) to the caller, followed by SI, which puts a
// terminal that does not play music back in its normal character set. Nothing when the
// caller gets no music or no caller is connected.
void SendAnsiMusic(DoorContext& ctx, std::string_view music);

inline constexpr char kShiftIn = '\x0f';

}  // namespace door

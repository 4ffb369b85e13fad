#include "door/runtime/caller_terminal.h"

#include <string>

#include "door/core/caller_keys.h"
#include "door/runtime/context.h"
#include "door/runtime/screen_write.h"
#include "door/runtime/terminal_probe.h"

namespace door {

bool TakeCallerTerminalSwitch(std::string_view upper, CallerTerminalSwitches& switches) {
  using Charset = CallerTerminalSwitches::Charset;
  if (upper == "/CP437") {
    switches.charset = Charset::Cp437;
  } else if (upper == "/UTF8") {
    switches.charset = Charset::Utf8;
  } else if (upper == "/AUTO") {
    switches.charset = Charset::Ask;
  } else if (upper == "/MUSIC") {
    switches.music = true;
  } else if (upper == "/NOMUSIC") {
    switches.music = false;
  } else if (upper == "/NOTELNET") {
    switches.telnetNegotiation = false;
  } else if (upper == "/COMPACT") {
    switches.compact = true;
  } else {
    return false;
  }
  return true;
}

void SetUpCallerTerminal(DoorContext& ctx, const CallerTerminalSwitches& switches) {
  if (ctx.ComPort == 0 || !ctx.Link().IsOpen()) return;
  CallerCharset charset = CallerCharset::Cp437;
  switch (switches.charset) {
    case CallerTerminalSwitches::Charset::Cp437:
      break;
    case CallerTerminalSwitches::Charset::Utf8:
      charset = CallerCharset::Utf8;
      break;
    case CallerTerminalSwitches::Charset::Ask:
      charset = ProbeCallerCharset(ctx);
      break;
  }
  ctx.callerTerminal.charset = charset;
  ctx.callerStream.compact = switches.compact;
  // A UTF-8 terminal of today plays no ANSI music: it would show the text, or run
  // ESC [ M as Delete Line.
  ctx.callerTerminal.music = switches.music.value_or(charset == CallerCharset::Cp437);
  if (CallerKeyReader* keys = ctx.Link().Keys()) keys->SetCharset(charset);
}

void SendAnsiMusic(DoorContext& ctx, std::string_view music) {
  if (ctx.ComPort == 0 || !ctx.callerTerminal.music) return;
  std::string bytes(music);
  bytes += kShiftIn;
  SendUnfollowed(ctx, bytes);
}

}  // namespace door
